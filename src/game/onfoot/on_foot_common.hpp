#pragma once
// What the driver-on-foot, valet and traffic behaviours share: the chosen bus and its entry of
// a per-bus list, the level's follow camera and level controller as found by type, and
// freezing a level's four buses.

#include <array>
#include <optional>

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

/// The chosen bus's entry of `per_bus` (one reference per bus, buses 1 to 4 in order); none for
/// a chosen number outside 1..4. A braced list needs `T` spelt out:
/// `chosen_bus_entry<GameObject>(engine, {a, b, c, d})`.
template <class T>
std::optional<Ref<T>> chosen_bus_entry(Engine& engine, const std::array<Ref<T>, kLevelBusCount>& per_bus) {
    const int n = chosen_bus_number(engine);
    if (n < 1 || n > kLevelBusCount) return std::nullopt;
    return per_bus[static_cast<std::size_t>(n - 1)];
}

/// What the chosen bus's entry of `per_bus` refers to, or nullptr (no such bus, or its entry is
/// empty or gone).
template <class T>
T* chosen_bus_target(Engine& engine, const std::array<Ref<T>, kLevelBusCount>& per_bus) {
    const std::optional<Ref<T>> entry = chosen_bus_entry(engine, per_bus);
    return entry ? entry->get() : nullptr;
}

/// The scene's follow camera, found by type, or nullptr.
FollowCamera* scene_follow_camera(Engine& engine);

/// The scene's level controller, found by type, or nullptr.
GameplayScript* scene_level_controller(Engine& engine);

/// Sets the kinematic flag of each body in order 1 to 4; empty references are skipped.
void set_buses_kinematic(const std::array<Ref<Rigidbody>, kLevelBusCount>& buses, bool kinematic);

}  // namespace kerb
