#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the traffic behaviours: "TrafficStop", "carsstop" and "ChallanPositionScript".
void register_traffic_types(TypeRegistry& registry);
}  // namespace kerb
