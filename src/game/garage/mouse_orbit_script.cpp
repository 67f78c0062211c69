/*
 * Keeps a goal pose on a sphere around the target and moves the camera part of the way to it each
 * frame. start() reads the opening angles and hooks the drag area, whose listeners flip isDrag;
 * update() reads the pointer itself while that flag is set. Easing goes on when no drag is under
 * way.
 */
#include "game/garage/mouse_orbit_script.hpp"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/engine.hpp"
#include "game/garage/drag_area.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {
// The per-frame step of the drag, as the orbit was tuned for 50 frames a second.
constexpr float kDragStep = 0.02f;
}  // namespace

void MouseOrbitScript::start() {
    const Vec3 angles = transform().euler_angles();
    x = angles.y;
    y = angles.x;
    if (DragArea* area = engine().find_object_of_type<DragArea>()) {
        area_ = ref(area);
        // The listeners capture a Ref instead of a raw pointer, so a call that comes after this
        // object is gone does nothing.
        Ref<MouseOrbitScript> self = ref(this);
        area->add_drag_listener(this, [self] {
            if (MouseOrbitScript* orbit = self.get()) {
                orbit->engine().log().write("Drag");
                orbit->isDrag = true;
            }
        });
        area->add_end_drag_listener(this, [self] {
            if (MouseOrbitScript* orbit = self.get()) orbit->isDrag = false;
        });
    }
    if (Camera* own = object().get_component<Camera>()) cam = ref(own);
    if (Rigidbody* body = object().get_component<Rigidbody>()) body->set_freeze_rotation({1, 1, 1});
    engine().clock().set_time_scale(1.0);
}

void MouseOrbitScript::on_destroy() {
    if (DragArea* area = area_.get()) area->remove_listeners(this);
}

void MouseOrbitScript::update() {
    if (isDrag) {
        const Vec2 axis = area_ ? area_->pointer_axis() : Vec2{0, 0};
        // An axis of 1 at xSpeed 250 adds 250 * 0.02 = 5 degrees, whatever the frame time.
        x += axis.x * xSpeed * kDragStep;
        y -= axis.y * ySpeed * kDragStep;
    }
    if (y < -360.0f) y += 360.0f;
    if (y > 360.0f) y -= 360.0f;
    // Not std::clamp: limits written the wrong way round in a scene must not be undefined.
    y = std::max(yMinLimit, std::min(y, yMaxLimit));

    rotation = {y, x, 0.0f};
    const Quat goal = quat_from_euler(rotation);
    const GameObject* aim = target.get();
    position = goal * Vec3{0.0f, 0.0f, -distance} + (aim ? aim->transform().position() : Vec3{0, 0, 0});

    // A frame of 1/60 s at lerpSpeed 15 gives 0.25; one of 0.1 s gives 1.5, cut to 1 so the camera
    // cannot overshoot.
    const float step = std::clamp(static_cast<float>(engine().clock().delta_time()) * lerpSpeed, 0.0f, 1.0f);
    Transform& t = transform();
    t.set_position_and_rotation(glm::mix(t.position(), position, step), glm::slerp(t.rotation(), goal, step));
}

}  // namespace kerb
