#pragma once
// The game shell's types: splash, menus, level selection and the panel toggles.

namespace kerb {

class TypeRegistry;

/// Registers the shell's behaviours with their fields and operations.
void register_shell_types(TypeRegistry& registry);

}  // namespace kerb
