#pragma once
// The widget kit's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the focus ring, "FocusRing".
void register_ui_kit_types(TypeRegistry& registry);

}  // namespace kerb
