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
    GameObject* same = followed;
    for (auto it = names.rbegin(); it != names.rend() && same; ++it) same = same->child(std::string_view(**it));
    return same ? same : followed;
}

void BusCamera::late_update() {
    FollowCamera::late_update();
    if (mode != kFront) return;
    // A camera whose target was taken away (the level ended) stays where it is, in every view.
    if (GameObject* p = front_point()) transform().set_position_and_rotation(p->transform().position(), p->transform().rotation());
}

}  // namespace kerb
