#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the driver on foot: "ExitCarScript", "PlayerSitInCar", the store-linked joystick
/// and control ("OnFootJoystick", "OnFootControl") and "WalkCycle".
void register_onfoot_game_types(TypeRegistry& registry);
}  // namespace kerb
