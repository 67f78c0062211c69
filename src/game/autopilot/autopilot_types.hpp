#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the route layer the autopilot reads, "AutopilotRoute".
void register_autopilot_types(TypeRegistry& registry);
}  // namespace kerb
