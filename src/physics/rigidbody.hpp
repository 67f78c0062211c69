#pragma once
// A rigid body: the Bullet body of an object and of the colliders below it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

class btRigidBody;
class btCollisionShape;

namespace kerb {

class PhysicsWorld;
class PhysicsCollider;
struct BodyState;

/// How `Rigidbody::add_force` reads its vector.
enum class ForceMode {
    force,            ///< newtons, spread over the next physics step
    acceleration,     ///< metres per second squared over the next step, whatever the mass
    impulse,          ///< newton seconds, at once
    velocity_change,  ///< metres per second, at once, whatever the mass
};

/// Makes its object move under physics. The colliders on the object and on its children
/// (down to a child with a rigid body of its own) form one body. A dynamic body writes its
/// pose to the object's transform after every physics step; a kinematic body, and a dynamic
/// body whose transform was set by code, takes the transform's pose at the next step.
///
/// The body is in the world while the component is enabled and its object active; the
/// `enabled` flag has no other meaning. Mass, kinematic flag and the rest keep their values
/// while it is out of the world.
class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    /// Mass in kilograms (default 1; values below 1e-4 read as 1e-4).
    float mass() const { return mass_; }
    void set_mass(float kg);
    /// Moved only by its transform or `move_position`, never by forces or contacts, but still
    /// pushing dynamic bodies and reporting triggers (default false). Switchable at any time.
    bool is_kinematic() const { return kinematic_; }
    void set_is_kinematic(bool kinematic);
    /// Falls under the world's gravity (default true).
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool use);
    /// Linear damping per second, 0 none (default 0).
    float drag() const { return drag_; }
    void set_drag(float drag);
    /// Angular damping per second (default 0.05).
    float angular_drag() const { return angular_drag_; }
    void set_angular_drag(float drag);
    /// Rotation locks about the world x, y and z axes: 1 frozen, 0 free (default 0, 0, 0).
    Vec3 freeze_rotation() const { return freeze_rotation_; }
    void set_freeze_rotation(const Vec3& flags);
    void set_freeze_rotation(bool x, bool y, bool z) { set_freeze_rotation(Vec3(x ? 1.0f : 0.0f, y ? 1.0f : 0.0f, z ? 1.0f : 0.0f)); }

    /// Centre of mass in the object's own axes (metres, unscaled). Until set it is the volume
    /// weighted centre of the body's colliders.
    Vec3 center_of_mass() const;
    void set_center_of_mass(const Vec3& local);
    /// Goes back to the centre computed from the colliders.
    void reset_center_of_mass();
    /// Centre of mass in world space.
    Vec3 world_center_of_mass() const;

    /// Velocity of the centre of mass, metres per second, world axes.
    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    /// Angular velocity, radians per second, world axes.
    Vec3 angular_velocity() const;
    void set_angular_velocity(const Vec3& w);
    /// Velocity of a world point moving with the body.
    Vec3 point_velocity(const Vec3& world_point) const;

    /// Pushes the body through its centre of mass (world axes). Ignored while kinematic.
    void add_force(const Vec3& force, ForceMode mode = ForceMode::force);
    /// As `add_force`, in the object's own axes.
    void add_relative_force(const Vec3& force, ForceMode mode = ForceMode::force);
    /// Pushes the body at a world point (force mode as `add_force`).
    void add_force_at_position(const Vec3& force, const Vec3& world_point, ForceMode mode = ForceMode::force);
    /// Turns the body (world axes; newton metres for `force`).
    void add_torque(const Vec3& torque, ForceMode mode = ForceMode::force);

    /// Puts the body (and its object) at a pose now, keeping its velocity; contacts and
    /// triggers see it at the next step.
    void teleport(const Vec3& position, const Quat& rotation);
    /// Kinematic: moves there during the next step, pushing what is in the way. Dynamic: as
    /// `teleport`.
    void move_position(const Vec3& position);
    void move_rotation(const Quat& rotation);
    /// The object's pose as the body holds it.
    Vec3 position() const;
    Quat rotation() const;

    /// Moving faster than 1e-3 m/s or turning faster than 1e-3 rad/s.
    bool is_moving() const;

    // Physics layer: the Bullet body, for packages that drive it directly (the vehicle).
    btRigidBody* bullet_body() const;
    /// Added to the physics world now.
    bool in_world() const;
    /// Bumped whenever the Bullet body's shape or centre of mass is rebuilt.
    std::uint32_t body_revision() const;
    /// The offset of the Bullet body's frame (the centre of mass) in the object's axes.
    Vec3 body_offset() const;
    /// The centre of mass was set, not computed from the colliders.
    bool center_of_mass_set() const { return com_explicit_; }
    /// Applies everything but the shape (mass, damping, locks, gravity) to the Bullet body;
    /// safe while it is out of the world.
    void apply_motion_settings();

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    struct Impl;
    bool ready();
    // The world's record of this body, while the world that keeps it lives.
    BodyState* state() const { return state_ && world_life_ && world_life_->alive ? state_ : nullptr; }
    bool registered() const;
    std::unique_ptr<Impl> impl_;
    PhysicsWorld* world_ = nullptr;
    BodyState* state_ = nullptr;  // from the first time in the world until destroyed
    std::shared_ptr<LifeToken> world_life_;

    float mass_ = 1.0f;
    bool kinematic_ = false;
    bool use_gravity_ = true;
    float drag_ = 0.0f;
    float angular_drag_ = 0.05f;
    Vec3 freeze_rotation_{0, 0, 0};
    bool com_explicit_ = false;
    Vec3 com_set_{0, 0, 0};
};

}  // namespace kerb
