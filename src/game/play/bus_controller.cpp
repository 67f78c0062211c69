/*
 * Hands the bus's speed to its readers through the preferences store after each physics step.
 */
#include "game/play/bus_controller.hpp"

#include "engine/engine.hpp"

namespace kerb {

void BusController::after_physics_step() { engine().prefs().set_float("BusSpeed", forward_speed()); }

}  // namespace kerb
