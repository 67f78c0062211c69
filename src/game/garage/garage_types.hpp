#pragma once

namespace kerb {

class TypeRegistry;

/// Registers the garage's behaviours.
void register_garage_types(TypeRegistry& registry);

}  // namespace kerb
