#pragma once
// The autopilot at a passenger stop or the final bay: come to rest in the bay, wait for the
// bay to park the bus, tap the door button when it shows, and wait for the passenger.

#include <memory>

#include "game/autopilot/objective_step.hpp"

namespace kerb {

/// A step for an object carrying a stop bay or the final bay, else nullptr.
std::unique_ptr<ObjectiveStep> make_parking_bay_step(GameObject& objective);

}  // namespace kerb
