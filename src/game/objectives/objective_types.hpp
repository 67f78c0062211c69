#pragma once
// The level objectives folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the passenger stops, the final bay and the passengers' end positions.
void register_objective_types(TypeRegistry& registry);

}  // namespace kerb
