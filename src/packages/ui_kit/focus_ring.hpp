#pragma once
// Focus for players without a pointer: a frame drawn around one on-screen button, moved by the
// arrow keys and the D-pad to the nearest button that way. Only buttons a tap at their centre
// would reach can take the focus, so a dialog or an overlay on top keeps it to its own buttons.
//
// The frame is the object "Focus" (a child of the ring's object), drawn but never hit by a
// pointer: the desktop's confirm keys (Enter, the pad's A) press the centre of the first shown
// object of their list, and with "Focus" first in that list they press the focused button
// through the frame, as a tap would. Until a direction is pressed there is no frame, and those
// keys press what they always did.

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
struct Rect;

/// On an object with a Canvas of its own, drawn above the screens it serves (a sort order
/// above theirs).
class FocusRing : public Behaviour {
public:
    /// Name of the frame object the confirm keys press.
    static constexpr const char* kFrameName = "Focus";

    /// Keys that move the focus each way (defaults: the arrow keys and the D-pad).
    std::vector<std::string> upKeys{"up", "pad_dpup"};
    std::vector<std::string> downKeys{"down", "pad_dpdown"};
    std::vector<std::string> leftKeys{"left", "pad_dpleft"};
    std::vector<std::string> rightKeys{"right", "pad_dpright"};
    /// Names of the buttons that take the focus first where they can be reached, in order (a
    /// dialog's safe answer, a screen's main button); without one of them the first in reading
    /// order takes it, top to bottom, then left to right (default none).
    std::vector<std::string> preferred;
    /// Canvas units the frame stands out from the button on every side (default 8).
    float margin = 8.0f;
    /// Width of the frame's lines, canvas units (default 5).
    float thickness = 5.0f;
    Color color{1.0f, 0.8f, 0.2f, 1.0f};

    /// Builds the frame, hidden.
    void awake() override;
    /// After the screens have moved and switched their panels: the keys move the focus, a
    /// focused button that can no longer be reached gives it to the first choice among those
    /// that can, and the frame follows the focused button (hidden while none can take it).
    void late_update() override;

    /// The focused button's object, or nullptr while the frame is hidden.
    GameObject* focused() const;
    /// Buttons that can take the focus now, in draw order: shown, interactable, and the
    /// object a tap at their centre would press.
    std::vector<GameObject*> reachable() const;

private:
    bool pressed(const std::vector<std::string>& keys) const;
    GameObject* nearest(const std::vector<GameObject*>& candidates, Vec2 from, Vec2 way) const;
    GameObject* first_choice(const std::vector<GameObject*>& candidates) const;
    void place_frame(const Rect& around);

    Ref<GameObject> frame_;
    Ref<GameObject> focus_;
    // A direction was pressed on this screen: the player steers by keys, so the frame shows.
    bool steering_ = false;
};

}  // namespace kerb
