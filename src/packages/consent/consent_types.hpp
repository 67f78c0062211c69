#pragma once
// The consent dialogs' entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers "ConsentDialog", whose operations the dialogs' buttons call.
void register_consent_types(TypeRegistry& registry);

}  // namespace kerb
