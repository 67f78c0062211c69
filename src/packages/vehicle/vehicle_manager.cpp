/*
 * Hands control to one vehicle out of a list and points the input component and the follow camera
 * at it. select_vehicle() does the switch, and start() runs it for the initial slot. The chosen
 * slot is remembered as an index, which selected() resolves again on each call.
 */
#include "packages/vehicle/vehicle_manager.hpp"

#include "engine/engine.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "packages/vehicle/input_component.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

void VehicleManager::start() {
    if (start_vehicle >= 0) select_vehicle(start_vehicle);
}

FollowCamera* VehicleManager::find_camera() {
    if (FollowCamera* c = camera.get()) return c;
    return engine().find_object_of_type<FollowCamera>();
}

InputComponent* VehicleManager::find_input() {
    if (InputComponent* i = input.get()) return i;
    return engine().find_object_of_type<InputComponent>();
}

void VehicleManager::select_vehicle(int index) {
    // Both checks come before any change, so a bad index or an empty slot leaves the current
    // selection driving.
    if (index < 0 || static_cast<std::size_t>(index) >= vehicles.size()) return;
    VehicleController* chosen = vehicles[static_cast<std::size_t>(index)].get();
    if (!chosen) return;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        VehicleController* v = vehicles[i].get();
        // Comparing pointers rather than slots keeps the chosen vehicle active even if it is
        // listed twice.
        if (!v || v == chosen) continue;
        v->can_control = false;
        v->object().set_active(false);
    }
    chosen->object().set_active(true);
    chosen->can_control = true;
    selected_ = index;
    if (InputComponent* in = find_input()) {
        in->target = ref(chosen);
        in->set_enabled(true);
    }
    if (FollowCamera* cam = find_camera()) cam->target = ref(&chosen->object());
}

void VehicleManager::disable_all() {
    for (auto& r : vehicles) {
        if (VehicleController* v = r.get()) {
            v->can_control = false;
            v->object().set_active(false);
        }
    }
    selected_ = -1;
}

VehicleController* VehicleManager::selected() const {
    // The list is public and may have shrunk since the selection, so the index is checked again.
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= vehicles.size()) return nullptr;
    return vehicles[static_cast<std::size_t>(selected_)].get();
}

}  // namespace kerb
