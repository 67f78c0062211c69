#pragma once
// The UI widget model: rectangles on a canvas laid out for a 1280 x 720 reference screen
// (origin at the bottom left, y up, in canvas units), the widgets the game uses, and pointer
// events. On a screen of another shape the canvas widens or grows taller so the reference area
// always fits whole; anchored widgets follow the edges. The desktop player draws it and scales
// the canvas to the window; scenarios press it by position or by path.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/value.hpp"

namespace kerb {

/// Size of the reference canvas, in canvas units: the layout the scenes are written for.
inline constexpr float kCanvasWidth = 1280.0f;
inline constexpr float kCanvasHeight = 720.0f;

/// The canvas for a screen of `screen` pixels (any unit: only the shape counts). A screen wider
/// than the reference keeps the height of 720 and widens, as a phone's 19.5:9 screen does; a
/// narrower one (4:3, portrait) keeps the width of 1280 and grows taller. Either way the
/// reference area fits whole and the canvas has the screen's shape. A screen with no area, or
/// sizes that are not finite, give the reference canvas.
Vec2 canvas_size_for(Vec2 screen);

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  ///< bottom-left corner and size
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

/// A pointer (mouse or one touch) event, in canvas units.
struct PointerEvent {
    int pointer_id = 0;
    Vec2 position{0, 0};
    Vec2 press_position{0, 0};
    Vec2 delta{0, 0};  ///< movement since the previous event of this pointer
};

/// Marks the root of a UI tree. Canvases draw in `sort_order`, then in hierarchy order.
class Canvas : public Component {
public:
    int sort_order = 0;
};

/// The rectangle of a widget inside its parent's (the whole canvas, as `UiSystem::canvas_size`
/// gives it, for the top widgets): anchors as fractions of the parent, a pivot as a fraction of
/// itself, a position of the pivot from the anchors and a size added to the anchors' span.
class UIRect : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchored_position{0, 0};
    Vec2 size_delta{100, 100};

    /// The rectangle on the canvas (ignores rotation and scale).
    Rect canvas_rect() const;
};

/// Where a filled image grows from.
enum class FillMethod { none = 0, horizontal = 1, vertical = 2, radial = 3 };

/// A coloured (optionally textured) rectangle.
class Image : public Component {
public:
    Color color{1, 1, 1, 1};
    /// Texture or built-in shape by name ("" a plain rectangle, "circle", "rounded").
    std::string sprite;
    FillMethod fill_method = FillMethod::none;
    /// Catches pointer events (default true).
    bool raycast_target = true;

    /// Shown fraction, kept within 0..1 (default 1).
    float fill_amount() const { return fill_amount_; }
    void set_fill_amount(float f) { fill_amount_ = f < 0 ? 0 : (f > 1 ? 1 : f); }

private:
    float fill_amount_ = 1.0f;
};

enum class TextAlign { upper_left, upper_center, upper_right, middle_left, middle_center, middle_right, lower_left, lower_center, lower_right };

/// A text label.
class Text : public Component {
public:
    std::string text;
    float font_size = 28;  ///< canvas units
    Color color{1, 1, 1, 1};
    TextAlign alignment = TextAlign::middle_center;
    /// Interprets <b>, <i>, <color=#rrggbb> and <size=N> tags (default true).
    bool rich_text = true;
    bool bold = false;
    bool raycast_target = false;

    /// The text with rich-text tags removed (what a player reads).
    std::string plain_text() const;
};

/// Length of the rich-text tag that starts at `pos` of `text` (<b>, </b>, <i>, </i>,
/// <color=...>, </color>, <size=...>, </size>), or 0 when none starts there. Anything else,
/// an unknown or unclosed '<' included, is plain text.
std::size_t rich_text_tag_length(std::string_view text, std::size_t pos);

/// A pressable button: its action list runs on a click (press and release over it) while it
/// is interactable and active.
class Button : public Component {
public:
    bool interactable = true;
    ActionList on_click;

    /// Runs the action list as a click does; ignored when not interactable or not active.
    /// Returns whether it ran.
    bool click();
    /// A pointer is pressing it now.
    bool pressed() const { return pressed_ > 0; }

private:
    friend class UiSystem;
    int pressed_ = 0;
};

/// Action lists run on pointer events of the widget (press, release, drag, click).
class EventTrigger : public Component {
public:
    ActionList pointer_down;
    ActionList pointer_up;
    ActionList drag;
    ActionList pointer_click;
};

/// A value between a minimum and a maximum, optionally whole.
class Slider : public Component {
public:
    float min_value() const { return min_; }
    float max_value() const { return max_; }
    void set_min_value(float v);
    void set_max_value(float v);
    bool whole_numbers() const { return whole_; }
    void set_whole_numbers(bool w);
    /// Clamped to the range, rounded when whole numbers are on.
    float value() const { return value_; }
    void set_value(float v);
    /// Position of the value in the range, 0..1.
    float normalized_value() const;
    /// Object whose rectangle shows the filled part (drawn by the player).
    Ref<GameObject> fill_rect;

private:
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

/// Scrolls its content object by dragging.
class ScrollView : public Component {
public:
    Ref<GameObject> content;
    bool horizontal = false;
    bool vertical = true;
};

/// Pointer routing: hit tests the UI and delivers press, drag, release and click events.
/// Several pointers may be down at once (touches). A press on a button inside a scroll view
/// that moves more than `kDragThreshold` becomes a drag of the view (the button does not click).
class UiSystem {
public:
    /// How far a press may move and still be a tap, canvas units.
    static constexpr float kDragThreshold = 10.0f;

    explicit UiSystem(Engine& engine) : engine_(&engine) {}

    /// Tells the UI the shape of the screen it is shown on (the host does, on opening and on
    /// every resize); the canvas takes `canvas_size_for(screen)`. Until then, and in hosts
    /// without a screen, the canvas is the reference 1280 x 720.
    void set_screen_size(Vec2 screen) { canvas_size_ = canvas_size_for(screen); }
    /// The canvas's size in canvas units: the rectangle of the top widgets' parent.
    Vec2 canvas_size() const { return canvas_size_; }

    void pointer_down(int id, Vec2 position);
    void pointer_move(int id, Vec2 position);
    void pointer_up(int id, Vec2 position);
    bool pointer_held(int id) const { return pointers_.count(id) != 0; }
    /// A pointer is down on `target` (the object that took its press) now.
    bool pressing(const GameObject& target) const;

    /// The topmost widget under a point that catches pointer events, or nullptr.
    GameObject* hit_test(Vec2 position) const;
    /// The object that takes the events of a press on `hit`: it, or the nearest parent with
    /// a button, event trigger, scroll view or pointer-handling behaviour.
    GameObject* handler_for(GameObject* hit) const;
    /// Every widget object in draw order (canvases by sort order, then hierarchy order).
    std::vector<GameObject*> draw_order() const;

    /// Forgets pointers whose objects went away (scene changes).
    void reset();

private:
    struct Press {
        Ref<GameObject> target;
        Vec2 press_position, last;
    };
    void send(GameObject& target, int kind, const PointerEvent& e);
    Engine* engine_;
    Vec2 canvas_size_{kCanvasWidth, kCanvasHeight};
    std::map<int, Press> pointers_;
};

}  // namespace kerb
