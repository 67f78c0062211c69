/*
 * Turns a HUD widget towards the revealed checkpoint by comparing two headings on the ground
 * plane: the viewer's forward direction and the line from the viewer to the checkpoint. start
 * looks up the checkpoint parent and main camera once, and late_update recomputes the angle from
 * their current state, hiding the widget when either end is lacking.
 */
#include "game/route/checkpoint_arrow.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "game/route/checkpoint_script.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

namespace {

float wrap(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough.
    if (degrees > 180.0f) degrees -= 360.0f;
    if (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

}  // namespace

void CheckpointArrow::start() {
    checkpoints_ = ref(engine().find(kCheckpointsName));
    camera_ = ref(engine().find_with_tag("MainCamera"));
}

const GameObject* CheckpointArrow::viewer() const {
    // The driving camera; while a stop's own camera shows instead, the bus's heading will do.
    if (GameObject* cam = camera_.get(); cam && cam->active_in_hierarchy()) return cam;
    if (auto* bus = engine().find_object_of_type<VehicleController>()) return &bus->object();
    return nullptr;
}

void CheckpointArrow::late_update() {
    GameObject* widget = arrow.get();
    if (!widget) return;
    const GameObject* checkpoint = revealed_checkpoint(checkpoints_.get());
    const GameObject* from = viewer();
    if (!checkpoint || !from) {
        if (widget->active_self()) widget->set_active(false);
        return;
    }
    const Vec3 at = from->transform().position();
    const Vec3 forward = from->transform().forward();
    const Vec3 to = checkpoint->transform().position() - at;
    const float heading = glm::degrees(std::atan2(forward.x, forward.z));
    // Headings are measured from +z towards +x. With a view heading of 170 and a checkpoint at
    // -170, the difference of -340 wraps to 20, and the widget's z rotation becomes 70.
    bearing = wrap(glm::degrees(std::atan2(to.x, to.z)) - heading);
    if (!widget->active_self()) widget->set_active(true);
    // The picture points along the canvas's +x; straight ahead is up the screen.
    widget->transform().set_local_euler_angles({0.0f, 0.0f, 90.0f - bearing});
}

}  // namespace kerb
