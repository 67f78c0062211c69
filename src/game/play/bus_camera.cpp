#include "game/play/bus_camera.hpp"

#include <string>
#include <vector>

#include "engine/object.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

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
    if (framing) {
        height = bus_height;
        distance = bus_distance;
    }
    if (mode != kFront) return;
    // A camera whose target was taken away (the level ended) stays where it is, in every view.
    if (GameObject* p = front_point()) transform().set_position_and_rotation(p->transform().position(), p->transform().rotation());
}

}  // namespace kerb
