/*
 * Links a collider component to the record the physics world keeps of it. Enabling enters it,
 * disabling takes it out but keeps the record and its id, and the destructor releases the record.
 */
#include "physics/physics_collider.hpp"

#include <btBulletDynamicsCommon.h>

#include "engine/engine.hpp"
#include "physics/physics_state.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

PhysicsCollider::PhysicsCollider() = default;

PhysicsCollider::~PhysicsCollider() {
    if (ColliderState* s = state()) world_->release_collider(*s);
}

// The life token is checked first, because the records are freed with the world and state_ would
// then dangle.
ColliderState* PhysicsCollider::state() const { return state_ && world_life_ && world_life_->alive ? state_ : nullptr; }

Rigidbody* PhysicsCollider::attached_rigidbody() const {
    const ColliderState* s = state();
    return s && s->body ? s->body->component : nullptr;
}

std::uint32_t PhysicsCollider::id() const {
    const ColliderState* s = state();
    return s ? s->id : 0;
}

bool PhysicsCollider::in_world() const {
    const ColliderState* s = state();
    return s && s->registered;
}

void PhysicsCollider::on_enable() {
    world_ = physics_world(engine());
    if (!world_) return;
    world_life_ = world_->life_token();
    state_ = &world_->add_collider(*this);
}

void PhysicsCollider::on_disable() {
    if (in_world()) world_->remove_collider(*state_);
}

void PhysicsCollider::on_destroy() {
    if (in_world()) world_->remove_collider(*state_);
}

// Nothing is lost outside the world: add_collider marks the collider changed on entry, so its
// shape is built from the current settings.
void PhysicsCollider::shape_changed() {
    if (in_world()) world_->collider_changed(*state_);
}

}  // namespace kerb
