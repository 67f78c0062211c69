/*
 * Turns the garage choice into one active bus. The children of the object tagged "Cars" fill the
 * vehicle list in child order, the stored choice picks an index, and the chosen bus is switched on
 * after disable_all().
 */
#include "game/play/level_vehicle_manager.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

void LevelVehicleManager::start() {
    GameObject* cars = engine().find_with_tag("Cars");
    if (!cars) {
        engine().log().write("LevelVehicleManager: no object tagged Cars; no bus is driven");
        return;
    }
    // An empty slot keeps index i matched to child i.
    vehicles.assign(cars->child_count(), {});
    for (std::size_t i = 0; i < cars->child_count(); ++i) vehicles[i] = ref(cars->child(i)->get_component<VehicleController>());

    // Stored numbers count from 1: 3 gives index 2, nothing stored gives 0.
    int chosen = engine().prefs().get_int("SelectedVehicle", 1) - 1;
    if (chosen < 0 || chosen >= static_cast<int>(vehicles.size()) || !vehicles[static_cast<std::size_t>(chosen)]) {
        // A choice the level cannot honour must not leave the player without a bus.
        engine().log().write(fmt::format("SelectedVehicle {} is not a bus of this level; driving the first", chosen + 1));
        chosen = 0;
    }
    disable_all();
    if (VehicleController* bus = vehicles.empty() ? nullptr : vehicles[static_cast<std::size_t>(chosen)].get()) {
        bus->object().set_active(true);
        select_vehicle(chosen);
    }
}

}  // namespace kerb
