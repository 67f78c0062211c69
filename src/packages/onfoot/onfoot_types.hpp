#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the on-screen joystick as "Joystick".
void register_onfoot_types(TypeRegistry& registry);
}  // namespace kerb
