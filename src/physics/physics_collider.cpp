#include "physics/physics_collider.hpp"

#include <btBulletDynamicsCommon.h>

#include "engine/engine.hpp"
#include "physics/physics_world.hpp"

namespace kerb {

PhysicsCollider::PhysicsCollider() = default;

PhysicsCollider::~PhysicsCollider() {
    if (registered_ && world_) world_->remove_collider(*this);
}

void PhysicsCollider::on_enable() {
    world_ = physics_world(engine());
    if (world_) world_->add_collider(*this);
}

void PhysicsCollider::on_disable() {
    if (registered_ && world_) world_->remove_collider(*this);
}

void PhysicsCollider::on_destroy() {
    if (registered_ && world_) world_->remove_collider(*this);
}

void PhysicsCollider::shape_changed() {
    if (registered_ && world_) world_->collider_changed(*this);
}

}  // namespace kerb
