#pragma once
// The vehicle extras folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the nitro and its flame picture, the speedometer, the four spinners and the
/// police lamps.
void register_vehicle_extras_types(TypeRegistry& registry);

}  // namespace kerb
