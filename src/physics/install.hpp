#pragma once
// The physics layer's entry point.

namespace kerb {

class Engine;
class TypeRegistry;

/// Registers the physics types ("Rigidbody", "BoxCollider", "SphereCollider",
/// "CapsuleCollider", "MeshCollider") and gives the engine its physics world. Call once, before
/// any scene is built.
void install_physics(Engine& engine);

/// Only the type registrations (install_physics calls it).
void register_physics_types(TypeRegistry& registry);

}  // namespace kerb
