#pragma once

namespace kerb {
class TypeRegistry;
/// Registers "VehicleController", "VehicleManager", "InputComponent" and "FollowCamera".
void register_vehicle_types(TypeRegistry& registry);
}  // namespace kerb
