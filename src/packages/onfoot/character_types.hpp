#pragma once

namespace kerb {
class TypeRegistry;
/// Registers "ThirdPersonCharacter" and "ThirdPersonUserControl".
void register_character_types(TypeRegistry& registry);
}  // namespace kerb
