/*
 * Holds the helpers shared by the on-foot code; the lookups search the scene on each call and
 * cache nothing here.
 */
#include "game/onfoot/on_foot_common.hpp"

#include "engine/engine.hpp"
#include "game/play/gameplay_script.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

// Returned without a range check; chosen_bus_entry tests it before using it as an index.
int chosen_bus_number(Engine& engine) { return engine.prefs().get_int("SelectedVehicle", 1); }

FollowCamera* scene_follow_camera(Engine& engine) { return engine.find_object_of_type<FollowCamera>(); }

GameplayScript* scene_level_controller(Engine& engine) { return engine.find_object_of_type<GameplayScript>(); }

void set_buses_kinematic(const std::array<Ref<Rigidbody>, kLevelBusCount>& buses, bool kinematic) {
    for (const Ref<Rigidbody>& bus : buses)
        if (Rigidbody* body = bus.get()) body->set_is_kinematic(kinematic);
}

}  // namespace kerb
