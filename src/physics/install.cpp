/*
 * Makes physics available to an engine: the component types go into its registry under their scene
 * names, then a new PhysicsWorld becomes its physics. Colliders look that world up when they are
 * enabled, and one enabled before it is set stays out of the simulation until it is enabled again.
 */
#include "physics/install.hpp"

#include <memory>

#include "engine/engine.hpp"
#include "physics/colliders.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

// Scene fields are camelCase. "freezeRotation" is a vector of 0 and 1, one per world axis
// (x, y, z), 1 locking rotation about that axis.
void register_physics_types(TypeRegistry& r) {
    // Properties go through getters and setters rather than straight to fields, so a value set by
    // name has the same effects as one set from code. The cast on set_freeze_rotation picks the
    // overload that takes a vector.
    r.add<Rigidbody>("Rigidbody")
        .property("mass", &Rigidbody::mass, &Rigidbody::set_mass)
        .property("isKinematic", &Rigidbody::is_kinematic, &Rigidbody::set_is_kinematic)
        .property("useGravity", &Rigidbody::use_gravity, &Rigidbody::set_use_gravity)
        .property("drag", &Rigidbody::drag, &Rigidbody::set_drag)
        .property("angularDrag", &Rigidbody::angular_drag, &Rigidbody::set_angular_drag)
        .property("freezeRotation", &Rigidbody::freeze_rotation,
                  static_cast<void (Rigidbody::*)(const Vec3&)>(&Rigidbody::set_freeze_rotation))
        .property("centerOfMass", &Rigidbody::center_of_mass, &Rigidbody::set_center_of_mass)
        .property("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity)
        .property("angularVelocity", &Rigidbody::angular_velocity, &Rigidbody::set_angular_velocity);

    // The shared collider settings live on the abstract base, so every shape inherits them.
    r.add<PhysicsCollider, Component>("Collider")
        .property("isTrigger", static_cast<bool (PhysicsCollider::*)() const>(&Collider::is_trigger),
                  static_cast<void (PhysicsCollider::*)(bool)>(&Collider::set_is_trigger))
        .property("center", static_cast<Vec3 (PhysicsCollider::*)() const>(&Collider::center),
                  static_cast<void (PhysicsCollider::*)(const Vec3&)>(&Collider::set_center));
    r.add<BoxCollider, PhysicsCollider>("BoxCollider").property("size", &BoxCollider::size, &BoxCollider::set_size);
    r.add<SphereCollider, PhysicsCollider>("SphereCollider").property("radius", &SphereCollider::radius, &SphereCollider::set_radius);
    // The setters keep values in range one at a time: a direction of 5 becomes 2 and a negative
    // radius 0. Height and radius are not checked against each other here; that happens when the
    // shape is built.
    r.add<CapsuleCollider, PhysicsCollider>("CapsuleCollider")
        .property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius)
        .property("height", &CapsuleCollider::height, &CapsuleCollider::set_height)
        .property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction);
    // It has no properties of its own, as its triangles come from the MeshFilter on the same
    // object.
    r.add<MeshCollider, PhysicsCollider>("MeshCollider");
}

void install_physics(Engine& engine) {
    register_physics_types(engine.registry());
    // The engine takes ownership of the world.
    engine.set_physics(std::make_unique<PhysicsWorld>(engine));
}

}  // namespace kerb
