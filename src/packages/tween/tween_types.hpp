#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the value-animation runner as "Tweener".
void register_tween_types(TypeRegistry& registry);
}  // namespace kerb
