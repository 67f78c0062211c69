#pragma once
// The on-screen joystick that walks the driver on foot.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
struct PointerEvent;

/// A UI widget (an object with a UIRect and an Image that catches the pointer) that turns a
/// press and drag into two axes. The offset of the pointer from the widget's centre, limited to
/// a circle of `movement_range` canvas units, moves the knob and gives the axes: right and up
/// are positive, and a pointer on the rim or beyond reads length 1. Releasing, or the widget
/// being hidden or disabled, puts the knob back and both axes to 0.
///
/// One pointer drives it at a time: a second touch on it is ignored until the first lets go.
class Joystick : public Behaviour {
public:
    /// Radius of the knob's travel, canvas units (default 100). Zero or less gives 0 axes.
    float movement_range = 100.0f;
    /// The knob's object (a child widget); its anchored position follows the drag. Optional.
    Ref<GameObject> knob;

    /// Horizontal axis, -1 (left) to 1 (right).
    float horizontal() const { return axes_.x; }
    /// Vertical axis, -1 (down) to 1 (up).
    float vertical() const { return axes_.y; }
    /// Both axes; their length is at most 1.
    Vec2 axes() const { return axes_; }
    /// A pointer is holding the joystick.
    bool held() const { return pointer_ >= 0; }

    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& event) override;
    void on_drag(const PointerEvent& event) override;
    void on_pointer_up(const PointerEvent& event) override;
    void on_disable() override;

private:
    void follow(Vec2 pointer);
    void release();
    void place_knob(Vec2 offset);

    Vec2 axes_{0, 0};
    int pointer_ = -1;
    // The knob's rest position, taken when a press begins so the scene may lay it out freely.
    Vec2 knob_rest_{0, 0};
    bool knob_moved_ = false;
};

}  // namespace kerb
