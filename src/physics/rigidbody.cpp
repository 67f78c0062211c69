/*
 * Keeps a body's settings in its own members and carries them over to a Bullet body that lives as
 * long as the component. The physics world holds a record of the body, reached through `state()`,
 * which turns null once that world is gone. Mass and centre of mass changes are handed to the
 * world, while drag, locks and gravity go straight through `apply_motion_settings`. Forces first
 * call `ready()`, and poses are converted between the object's origin and Bullet's frame at the
 * centre of mass.
 */
#include "physics/rigidbody.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/physics_state.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody_impl.hpp"

namespace kerb {

Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {}

// Runs before `impl_` is destroyed, so the Bullet body still exists while the world lets go of its
// record.
Rigidbody::~Rigidbody() {
    if (BodyState* s = state()) world_->release_body(*s);
}

// The component keeps ownership; the pointer is good until the Rigidbody is destroyed.
btRigidBody* Rigidbody::bullet_body() const { return &impl_->body; }

bool Rigidbody::registered() const {
    const BodyState* s = state();
    return s && s->registered;
}

bool Rigidbody::in_world() const {
    const BodyState* s = state();
    return s && s->in_world;
}

std::uint32_t Rigidbody::body_revision() const {
    const BodyState* s = state();
    return s ? s->revision : 0;
}

Vec3 Rigidbody::body_offset() const {
    const BodyState* s = state();
    return s ? s->com_applied : Vec3(0.0f);
}

// A body enabled since the last step joins the Bullet world on first use, so that pushes
// given in the same frame (in start, say) are not lost.
bool Rigidbody::ready() {
    if (registered() && !in_world()) world_->sync();
    return in_world();
}

void Rigidbody::on_enable() {
    world_ = physics_world(engine());
    if (!world_) return;
    // `state()` checks this token before handing out `state_`, which points at a record the world
    // keeps. Without it a body that outlives its world would follow a dangling pointer.
    world_life_ = world_->life_token();
    state_ = &world_->add_body(*this);
}

void Rigidbody::on_disable() {
    if (registered()) world_->remove_body(*state_);
}

void Rigidbody::on_destroy() {
    if (registered()) world_->remove_body(*state_);
}

void Rigidbody::set_mass(float kg) {
    // Bullet takes a mass of 0 to mean a static body, so a dynamic one must stay above it.
    mass_ = std::max(kg, 1e-4f);
    if (registered()) world_->body_changed(*state_);
}

void Rigidbody::set_is_kinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    kinematic_ = kinematic;
    // Bullet looks at the static and kinematic flags when a body is added, so a switch inside the
    // world needs the body added again.
    if (in_world()) world_->readd_body(*state_);
}

void Rigidbody::set_use_gravity(bool use) {
    use_gravity_ = use;
    apply_motion_settings();
}

void Rigidbody::set_drag(float drag) {
    // A negative drag would make exp(-drag) exceed 1 and the damping negative. A drag of 1 gives a
    // damping of about 0.63, leaving 37% of the speed after a second.
    drag_ = std::max(drag, 0.0f);
    apply_motion_settings();
}

void Rigidbody::set_angular_drag(float drag) {
    angular_drag_ = std::max(drag, 0.0f);
    apply_motion_settings();
}

void Rigidbody::set_freeze_rotation(const Vec3& flags) {
    // Any value but 0 locks its axis: (0, 0.5, -2) is stored as (0, 1, 1).
    freeze_rotation_ = Vec3(flags.x != 0 ? 1.0f : 0.0f, flags.y != 0 ? 1.0f : 0.0f, flags.z != 0 ? 1.0f : 0.0f);
    apply_motion_settings();
}

Vec3 Rigidbody::center_of_mass() const { return com_explicit_ ? com_set_ : body_offset(); }

void Rigidbody::set_center_of_mass(const Vec3& local) {
    com_explicit_ = true;
    com_set_ = local;
    if (registered()) world_->body_changed(*state_);
}

void Rigidbody::reset_center_of_mass() {
    com_explicit_ = false;
    if (registered()) world_->body_changed(*state_);
}

Vec3 Rigidbody::world_center_of_mass() const {
    if (in_world()) return from_bt(impl_->body.getCenterOfMassPosition());
    const Transform& t = object().transform();
    // The offset is turned but not scaled: an unrotated object at (0, 2, 0) with a centre of (0,
    // -0.5, 0) gives (0, 1.5, 0).
    return t.position() + t.rotation() * center_of_mass();
}

void Rigidbody::apply_motion_settings() {
    btRigidBody& b = impl_->body;
    const bool kin = kinematic_;
    if (kin) {
        // Comes before the flags are set, because `setMassProps` raises the static flag itself
        // when the mass is 0.
        b.setMassProps(0.0f, btVector3(0, 0, 0));
        // A mass of 0 marks a body static; a kinematic one must stay apart from the static
        // ones so that it keeps meeting triggers and keeps its computed velocity.
        b.setCollisionFlags((b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = b.getCollisionShape();
        if (shape && shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE &&
            !(shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE && static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 0))
            shape->calculateLocalInertia(mass_, inertia);
        else
            inertia = btVector3(mass_, mass_, mass_) * 0.4f;  // a unit sphere, for bodies without colliders
        b.setCollisionFlags(b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
        b.setMassProps(mass_, inertia);
    }
    // Unity-style drag: the velocity falls by exp(-drag) per second.
    b.setDamping(1.0f - std::exp(-drag_), 1.0f - std::exp(-angular_drag_));
    b.setAngularFactor(btVector3(1.0f - freeze_rotation_.x, 1.0f - freeze_rotation_.y, 1.0f - freeze_rotation_.z));
    // The angular factor only filters later changes, so spin already present about a locked axis
    // is taken out here.
    if (freeze_rotation_ != Vec3(0.0f)) {
        const btVector3 w = b.getAngularVelocity();
        b.setAngularVelocity(w * b.getAngularFactor());
    }
    const Vec3 g = state() ? world_->gravity() : Vec3(0, -9.81f, 0);
    if (use_gravity_ && !kin) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Must follow `setMassProps`: Bullet turns this acceleration into a force with the mass
        // the body has at this moment.
        b.setGravity(to_bt(g));
    } else {
        // Without the flag, Bullet's world would write its own gravity over the zero when the body
        // is added or the world's gravity changes.
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    // Recomputes the world-space inertia from the new mass properties, so that a torque before the
    // next step does not use the old one.
    b.updateInertiaTensor();
    b.forceActivationState(DISABLE_DEACTIVATION);
}

Vec3 Rigidbody::velocity() const { return from_bt(impl_->body.getLinearVelocity()); }

void Rigidbody::set_velocity(const Vec3& v) {
    if (kinematic_) return;
    // The result is not checked: outside the world the velocity is still stored in the Bullet
    // body, whereas `add_force` does nothing there.
    ready();
    impl_->body.setLinearVelocity(to_bt(v));
    impl_->body.activate(true);
}

Vec3 Rigidbody::angular_velocity() const { return from_bt(impl_->body.getAngularVelocity()); }

void Rigidbody::set_angular_velocity(const Vec3& w) {
    if (kinematic_) return;
    ready();
    impl_->body.setAngularVelocity(to_bt(w) * impl_->body.getAngularFactor());
    impl_->body.activate(true);
}

Vec3 Rigidbody::point_velocity(const Vec3& p) const {
    const btRigidBody& b = impl_->body;
    // Adds the spin's share, w × r, to the linear velocity: turning at 2 rad/s about y, a point 1
    // m along +z gains 2 m/s along +x.
    return from_bt(b.getVelocityInLocalPoint(to_bt(p) - b.getCenterOfMassPosition()));
}

void Rigidbody::add_force(const Vec3& f, ForceMode mode) {
    if (kinematic_ || !ready()) return;
    btRigidBody& b = impl_->body;
    const btVector3 v = to_bt(f);
    switch (mode) {
        case ForceMode::force: b.applyCentralForce(v); break;
        // Bullet divides by the mass again: 3 m/s² on 4 kg is passed as 12 N.
        case ForceMode::acceleration: b.applyCentralForce(v * mass_); break;
        case ForceMode::impulse: b.applyCentralImpulse(v); break;
        case ForceMode::velocity_change: b.setLinearVelocity(b.getLinearVelocity() + v * b.getLinearFactor()); break;
    }
    b.activate(true);
}

void Rigidbody::add_relative_force(const Vec3& f, ForceMode mode) { add_force(rotation() * f, mode); }

void Rigidbody::add_force_at_position(const Vec3& f, const Vec3& p, ForceMode mode) {
    if (kinematic_ || !ready()) return;
    btRigidBody& b = impl_->body;
    // Bullet wants the lever arm from the centre of mass, not from the object's origin.
    const btVector3 rel = to_bt(p) - b.getCenterOfMassPosition();
    const btVector3 v = to_bt(f);
    switch (mode) {
        case ForceMode::force: b.applyForce(v, rel); break;
        case ForceMode::acceleration: b.applyForce(v * mass_, rel); break;
        case ForceMode::impulse: b.applyImpulse(v, rel); break;
        // The centre of mass gains `v` whatever the mass, but the spin it causes still depends on
        // the inertia.
        case ForceMode::velocity_change: b.applyImpulse(v * mass_, rel); break;
    }
    b.activate(true);
}

void Rigidbody::add_torque(const Vec3& t, ForceMode mode) {
    if (kinematic_ || !ready()) return;
    btRigidBody& b = impl_->body;
    const btVector3 v = to_bt(t);
    switch (mode) {
        case ForceMode::force: b.applyTorque(v); break;
        case ForceMode::impulse: b.applyTorqueImpulse(v); break;
        case ForceMode::acceleration:
        case ForceMode::velocity_change: {
            // Whatever the inertia: an angular acceleration (over the step) or a jump in
            // angular velocity.
            const btVector3 dw = v * b.getAngularFactor();
            // An acceleration is added at once as one fixed step's worth, not gathered until the
            // step: with a step of 0.02 s, 5 rad/s² adds 0.1 rad/s per call.
            if (mode == ForceMode::velocity_change)
                b.setAngularVelocity(b.getAngularVelocity() + dw);
            else
                b.setAngularVelocity(b.getAngularVelocity() + dw * static_cast<btScalar>(Clock::kFixedDeltaTime));
            break;
        }
    }
    b.activate(true);
}

Vec3 Rigidbody::position() const {
    if (!in_world()) return object().transform().position();
    const btTransform& t = impl_->body.getCenterOfMassTransform();
    // Undoes the shift made in `teleport`: a centre of mass at (0, 1.5, 0) with offset (0, -0.5,
    // 0) and no rotation puts the object at (0, 2, 0).
    return from_bt(t.getOrigin()) - from_bt(t.getRotation()) * state_->com_applied;
}

Quat Rigidbody::rotation() const {
    if (!in_world()) return object().transform().rotation();
    return glm::normalize(from_bt(impl_->body.getCenterOfMassTransform().getRotation()));
}

void Rigidbody::teleport(const Vec3& p, const Quat& q) {
    Transform& t = object().transform();
    // Written before `ready()` is asked, so the object moves even when the body is in no world.
    t.set_position_and_rotation(p, q);
    if (!ready()) return;
    impl_->body.setCenterOfMassTransform(to_bt(p + q * state_->com_applied, q));
    impl_->body.activate(true);
    world_->body_moved(*state_);
}

void Rigidbody::move_position(const Vec3& p) {
    // A kinematic body gets only its transform changed here and follows at the next step; a jump
    // by `teleport` would skip the movement that pushes things.
    if (kinematic_ || !in_world()) {
        object().transform().set_position(p);
        return;
    }
    teleport(p, rotation());
}

void Rigidbody::move_rotation(const Quat& q) {
    if (kinematic_ || !in_world()) {
        object().transform().set_rotation(q);
        return;
    }
    // Passing the object's position makes the body turn about the object's origin, so an offset
    // centre of mass swings round it.
    teleport(position(), q);
}

bool Rigidbody::is_moving() const {
    // Squared lengths against a squared limit save the roots: 0.002 m/s gives 4e-6 and counts as
    // moving.
    return impl_->body.getLinearVelocity().length2() > 1e-6f || impl_->body.getAngularVelocity().length2() > 1e-6f;
}

}  // namespace kerb
