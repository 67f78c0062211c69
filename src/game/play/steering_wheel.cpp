/*
 * Turns pointer movement around the wheel's centre into a steering angle. Press records a starting
 * angle, each drag adds the change since the previous event, and release lets update() wind the
 * wheel back. In each frame update() settles the angle first, then turns the graphic and sends the
 * value, so both show the same position.
 */
#include "game/play/steering_wheel.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace kerb {

namespace {
// Hands the graphic's pointer events to the wheel when the graphic is an object of its own.
class WheelPointerRelay : public Behaviour {
public:
    Ref<SteeringWheel> wheel;
    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& e) override {
        if (SteeringWheel* w = wheel.get()) w->PressEvent(e.position);
    }
    void on_drag(const PointerEvent& e) override {
        if (SteeringWheel* w = wheel.get()) w->DragEvent(e.position);
    }
    void on_pointer_up(const PointerEvent& e) override {
        if (SteeringWheel* w = wheel.get()) w->ReleaseEvent(e.position);
    }
};
}  // namespace

void SteeringWheel::start() {
    Image* graphic = UI_Element.get();
    if (!graphic) return;
    GameObject& g = graphic->object();
    rectT = ref(g.get_component<UIRect>());
    // A graphic on another object gets a relay, unless one already points at this wheel; a second
    // would apply each event twice.
    if (&g != &object()) {
        bool relayed = false;
        for (auto* b : g.get_components<WheelPointerRelay>()) relayed |= b->wheel.get() == this;
        if (!relayed) g.add_component<WheelPointerRelay>().wheel = ref(this);
    }
    if (UIRect* r = rectT.get()) {
        const Rect rect = r->canvas_rect();
        centerPoint = {rect.x + rect.width * 0.5f, rect.y + rect.height - rect.height * 0.5f};
    }
}

// Unsigned angle from the +y direction, 0 to 180: points straight right and straight left both
// give 90. DragEvent() therefore has to tell the sides apart.
float SteeringWheel::pointer_angle(Vec2 position) const {
    const Vec2 d = position - centerPoint;
    const float len = glm::length(d);
    if (len <= 0.0f) return 0.0f;
    const float c = std::clamp(d.y / len, -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

void SteeringWheel::PressEvent(Vec2 position) {
    wheelBeingHeld = true;
    wheelPrevAngle = pointer_angle(position);
}

void SteeringWheel::DragEvent(Vec2 position) {
    const float a = pointer_angle(position);
    if (glm::length(position - centerPoint) > kDeadRadius) {
        // Going from 80 to 100 degrees adds 20 on the right but subtracts 20 on the left.
        if (position.x > centerPoint.x)
            wheelAngle += a - wheelPrevAngle;
        else
            wheelAngle -= a - wheelPrevAngle;
    }
    wheelAngle = std::clamp(wheelAngle, -maximumSteeringAngle, maximumSteeringAngle);
    // Updated inside the dead radius too, so leaving it causes no jump.
    wheelPrevAngle = a;
}

void SteeringWheel::ReleaseEvent(Vec2 position) {
    DragEvent(position);
    wheelBeingHeld = false;
}

float SteeringWheel::GetClampedValue() const { return maximumSteeringAngle != 0.0f ? wheelAngle / maximumSteeringAngle : 0.0f; }

void SteeringWheel::update() {
    if (!wheelBeingHeld && std::abs(wheelAngle) > 1e-5f) {
        // At 200 degrees per second a 0.02 s frame gives a step of 4; an angle of 3 then snaps to
        // 0 instead of overshooting.
        const float step = wheelReleasedSpeed * static_cast<float>(engine().clock().delta_time());
        if (std::abs(wheelAngle) <= step)
            wheelAngle = 0.0f;
        else
            wheelAngle -= std::copysign(step, wheelAngle);
    }
    if (Image* graphic = UI_Element.get()) graphic->transform().set_local_euler_angles({0.0f, 0.0f, -wheelAngle});
    if (GameObject* receiver = InputController.get()) {
        // Checked before sending, so a missing receiver is logged once, not every frame.
        bool received = false;
        for (auto* b : receiver->get_components<Behaviour>()) {
            const TypeInfo* t = b->type_info();
            received |= t && t->op("SetSteerInput") != nullptr;
        }
        if (received)
            engine().send_message(*receiver, "SetSteerInput", Value(GetClampedValue()));
        else if (!warned_no_receiver_) {
            warned_no_receiver_ = true;
            engine().log().write("SendMessage SetSteerInput has no receiver!");
        }
    }
}

}  // namespace kerb
