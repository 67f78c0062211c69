#pragma once
// The level play folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the level controller, the objective dialog, the sound cue service, the vehicle
/// input, the steering wheel, the game's bus, vehicle manager and camera, the pause menu and
/// the result dialogs. The vehicle package's types must be registered first.
void register_play_types(TypeRegistry& registry);

}  // namespace kerb
