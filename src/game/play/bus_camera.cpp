#include "game/play/bus_camera.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void BusCamera::CameraButtonClicked() { mode = mode <= kFixed ? kFront : mode - 1; }

GameObject* BusCamera::front_point() const {
    GameObject* followed = target.get();
    GameObject* point = targetfrontPOS.get();
    if (!followed) return nullptr;
    if (!point) return followed;
    if (point == followed || point->is_child_of(*followed)) return point;
    // The scene names the point on one of the level's buses; when another bus is driven, the
    // same point on that bus is meant (every bus carries it under the same names).
    std::vector<const std::string*> names;
    const GameObject* bus = point;
    while (bus && !bus->get_component<VehicleController>()) {
        names.push_back(&bus->name());
        bus = bus->parent();
    }
    if (!bus) return point;
    // The camera may follow a point on the bus (its camera point) rather than the bus itself,
    // or a figure on foot, which has no front point of its own.
    GameObject* driven = followed;
    while (driven && !driven->get_component<VehicleController>()) driven = driven->parent();
    if (!driven) return followed;
    GameObject* same = driven;
    for (auto it = names.rbegin(); it != names.rend() && same; ++it) same = same->child(std::string_view(**it));
    return same ? same : followed;
}

void BusCamera::keep_above_ground() {
    GameObject* followed = target.get();
    PhysicsWorld* world = physics_world(engine());
    if (!followed || !world) return;
    Transform& cam = transform();
    const Vec3 at = cam.position();
    // Only a camera down at the bus's level or below it can reach the ground.
    if (at.y > followed->transform().position().y + kGroundClearance) return;
    const float top = std::max(at.y, followed->transform().position().y) + 2.0f;
    RaycastFilter filter;
    filter.ignore = followed->get_component_in_parent<Rigidbody>();
    const auto hit = world->raycast({at.x, top, at.z}, -kUp, top - at.y + kGroundClearance, filter);
    if (!hit || at.y >= hit->point.y + kGroundClearance) return;
    cam.set_position({at.x, hit->point.y + kGroundClearance, at.z});
    cam.look_at(followed->transform().position() + Vec3(0.0f, look_height, 0.0f));
}

void BusCamera::late_update() {
    // A followed object with framing of its own (a figure on foot) is seen from its distance
    // and height; the bus's own settings come back with the bus.
    const FollowFraming* framing = target ? target->get_component<FollowFraming>() : nullptr;
    const float bus_height = height, bus_distance = distance;
    if (framing) {
        height = framing->height;
        distance = framing->distance;
    }
    FollowCamera::late_update();
    if (mode == kSmoothFollow) keep_above_ground();
    if (framing) {
        height = bus_height;
        distance = bus_distance;
    }
    if (mode != kFront) return;
    // A camera whose target was taken away (the level ended) stays where it is, in every view.
    if (GameObject* p = front_point()) transform().set_position_and_rotation(p->transform().position(), p->transform().rotation());
}

}  // namespace kerb
