#pragma once
// The on-screen steering wheel: drags turn it (clockwise positive) up to its lock, it springs
// back when released, and every frame it sends its position to the vehicle input.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class SteeringWheel : public Behaviour {
public:
    /// The wheel graphic.
    Ref<Image> UI_Element;
    /// The graphic's rectangle, taken when the scene starts.
    Ref<UIRect> rectT;
    /// The wheel's centre on the canvas, computed once when the scene starts.
    Vec2 centerPoint{0, 0};
    /// Lock in either direction, degrees (default 200).
    float maximumSteeringAngle = 200.0f;
    /// Return speed after release, degrees per second (default 200).
    float wheelReleasedSpeed = 200.0f;
    /// Current angle, degrees, positive clockwise.
    float wheelAngle = 0.0f;
    /// The pointer's angle at the previous event, degrees.
    float wheelPrevAngle = 0.0f;
    bool wheelBeingHeld = false;
    /// Carries the vehicle input; receives "SetSteerInput" each frame.
    Ref<GameObject> InputController;

    /// Pointer radius around the centre inside which a drag does not turn the wheel.
    static constexpr float kDeadRadius = 20.0f;

    /// Takes the graphic's rectangle and centre; routes the graphic's pointer events here.
    void start() override;
    /// Return to the centre when released, the graphic's turn, the command to the input.
    void update() override;

    /// wheelAngle / maximumSteeringAngle, -1..1.
    float GetClampedValue() const;
    float GetAngle() const { return wheelAngle; }

    /// Pointer events, canvas units.
    void PressEvent(Vec2 position);
    void DragEvent(Vec2 position);
    void ReleaseEvent(Vec2 position);

    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& e) override { PressEvent(e.position); }
    void on_drag(const PointerEvent& e) override { DragEvent(e.position); }
    void on_pointer_up(const PointerEvent& e) override { ReleaseEvent(e.position); }

private:
    float pointer_angle(Vec2 position) const;
    bool warned_no_receiver_ = false;
};

}  // namespace kerb
