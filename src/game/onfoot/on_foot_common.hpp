#pragma once
// What the driver-on-foot, valet and traffic behaviours share: the chosen bus, the level's
// follow camera and level controller as found by type, and freezing a level's four buses.

#include <array>

#include "engine/ref.hpp"

namespace kerb {

class Engine;
class FollowCamera;
class GameplayScript;
class Rigidbody;

/// Number of buses a level carries under "Cars", numbered 1 to 4.
inline constexpr int kLevelBusCount = 4;

/// The chosen bus number from "SelectedVehicle" (default 1); may lie outside 1..4.
int chosen_bus_number(Engine& engine);

/// The scene's follow camera, found by type, or nullptr.
FollowCamera* scene_follow_camera(Engine& engine);

/// The scene's level controller, found by type, or nullptr.
GameplayScript* scene_level_controller(Engine& engine);

/// Sets the kinematic flag of each body in order 1 to 4; empty references are skipped.
void set_buses_kinematic(const std::array<Ref<Rigidbody>, kLevelBusCount>& buses, bool kinematic);

}  // namespace kerb
