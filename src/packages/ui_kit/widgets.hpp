#pragma once
// Widgets built by code, for the packages that draw their own screens on the UI canvas (the ads
// network's ads, the consent dialogs). Scenes build theirs from data; these make the same
// objects, so the desktop player draws them and scenarios press them like any other.

#include <string>

#include "engine/math.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;
class GameObject;

/// Where a widget sits in its parent: anchors as fractions of the parent, the pivot as a
/// fraction of itself, the pivot's offset from the anchors and the size added to their span
/// (canvas units). The default is a 100 x 100 box at the parent's centre.
struct WidgetPlace {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};

    /// Fills the parent, inset by `margin` on every side.
    static WidgetPlace fill(float margin = 0);
    /// A box of `size` whose pivot is at the parent's point `anchor` (fractions), offset by
    /// `position`.
    static WidgetPlace at(Vec2 anchor, Vec2 size, Vec2 position = {0, 0}, Vec2 pivot = {0.5f, 0.5f});
};

/// A plain widget object with only its rectangle.
GameObject& make_widget(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place);
/// A coloured rectangle ("" plain, "rounded", "circle").
GameObject& make_panel(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place, Color color,
                       std::string sprite = "");
/// A text label; it catches no pointer events.
Text& make_label(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place, std::string text,
                 float font_size, Color color = {1, 1, 1, 1}, TextAlign align = TextAlign::middle_center);
/// Makes `o` a button whose click runs `target`'s operation `operation` of type `type` with
/// `argument`.
Button& add_click(GameObject& o, GameObject& target, std::string type, std::string operation, Value argument = {});
/// A rounded button with a centred caption whose click runs `target`'s operation `operation`
/// of type `type` with `argument`.
GameObject& make_button(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place,
                        std::string caption, Color color, GameObject& target, std::string type, std::string operation,
                        Value argument = {});

}  // namespace kerb
