#pragma once
// The sound folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the engine note, the bus's sounds, the level's sound events, the volume controls
/// and settings, the menu music and footsteps.
void register_sound_types(TypeRegistry& registry);

}  // namespace kerb
