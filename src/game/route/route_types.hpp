#pragma once
// The route folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the checkpoints, camera zones, stunt zones, time trial, rewind and their helpers.
void register_route_types(TypeRegistry& registry);

}  // namespace kerb
