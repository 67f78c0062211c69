#pragma once
// The autopilot on foot: leaving the bus, walking the figure through the on-screen joystick as
// a thumb would, boarding again, the police fine post, the key hand-over and the traffic car
// the bus halts. One maker per kind of objective, for `objective_kinds()`.

#include <memory>

#include "game/autopilot/objective_step.hpp"

namespace kerb {

/// The scene's ExitCarScript (the point of an exit): come to rest there and tap the exit button.
std::unique_ptr<ObjectiveStep> make_leave_bus_step(GameObject& objective);
/// A figure with a ThirdPersonCharacter: walk it to the point.
std::unique_ptr<ObjectiveStep> make_walk_step(GameObject& objective);
/// A PlayerSitInCar sensor: walk its figure to the bus's door and tap the enter button.
std::unique_ptr<ObjectiveStep> make_board_step(GameObject& objective);
/// A ChallanPositionScript: walk into the fine post and tap the fine dialog's OK.
std::unique_ptr<ObjectiveStep> make_fine_post_step(GameObject& objective);
/// A ParkingboyScript: walk to the valet, tap the valet dialog's OK, wait for the take-over.
std::unique_ptr<ObjectiveStep> make_hand_over_step(GameObject& objective);
/// A HotelParkingScript: park in the entrance bay and confirm its objective dialog.
std::unique_ptr<ObjectiveStep> make_entrance_bay_step(GameObject& objective);
/// A TrafficStop car: drive up behind it until it halts, tap the stop-car button.
std::unique_ptr<ObjectiveStep> make_traffic_car_step(GameObject& objective);

}  // namespace kerb
