#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the waypoint package: "WaypointPath" and "PathMover".
void register_waypoint_types(TypeRegistry& registry);
}  // namespace kerb
