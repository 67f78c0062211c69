/*
 * Registers Tweener with Behaviour as its base, binding no fields.
 */
#include "packages/tween/tween_types.hpp"

#include "engine/registry.hpp"
#include "packages/tween/tweener.hpp"

namespace kerb {

void register_tween_types(TypeRegistry& r) { r.add<Tweener, Behaviour>("Tweener"); }

}  // namespace kerb
