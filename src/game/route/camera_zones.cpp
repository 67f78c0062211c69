/*
 * Gives the scene's follow camera the height chosen by the derived zone when a "sitcar" collider
 * enters.
 */
#include "game/route/camera_zones.hpp"

#include "engine/engine.hpp"
#include "packages/vehicle/follow_camera.hpp"

namespace kerb {

void CameraHeightZone::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    if (auto* camera = engine().find_object_of_type<FollowCamera>()) camera->height = zone_height();
}

}  // namespace kerb
