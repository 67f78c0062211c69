#pragma once
// The physics side of every collider shape: what the world needs to place it, and where it
// belongs (a rigid body up its parent chain, or nothing: then it is static).

#include <cstdint>
#include <memory>

#include "engine/collider.hpp"
#include "engine/math.hpp"

class btCollisionShape;
class btCollisionObject;

namespace kerb {

class PhysicsWorld;
class Rigidbody;

/// Base of the collider shapes. A collider with a rigid body on its object or on a parent is
/// part of that body; otherwise it is static and follows its transform. Trigger colliders
/// report overlaps and never push.
class PhysicsCollider : public Collider {
public:
    PhysicsCollider();
    ~PhysicsCollider() override;

    /// The rigid body this collider is part of, or nullptr for a static collider. Settled at
    /// the next physics step after a change.
    Rigidbody* attached_rigidbody() const { return body_; }
    /// Never reused within an engine; 0 until first added to the world.
    std::uint32_t id() const { return id_; }
    /// Added to the physics world now.
    bool in_world() const { return registered_; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    // Physics layer.
    /// A new Bullet shape for the collider's object scale (the lossy scale of its object).
    virtual std::unique_ptr<btCollisionShape> create_shape(const Vec3& scale) const = 0;
    /// Volume in cubic metres at that scale (weights the centre of mass).
    virtual float volume(const Vec3& scale) const = 0;

protected:
    void shape_changed() override;

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    PhysicsWorld* world_ = nullptr;
    Rigidbody* body_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> own_;  // static and trigger colliders: their own object
    std::uint32_t id_ = 0;
    std::uint32_t serial_ = 0;        // bumped on every removal from the world
    Vec3 scale_{1, 1, 1};             // scale the shape was built for
    Vec3 local_pos_{0, 0, 0};         // pose in the owning body's frame
    Quat local_rot_{1, 0, 0, 0};
    int group_ = 0;                   // broadphase group of its own object
    bool registered_ = false;
    bool dirty_ = false;
    bool own_in_world_ = false;
    bool watching_ = false;           // a static collider: its transform tells us of moves
    std::size_t list_index_ = SIZE_MAX;
};

}  // namespace kerb
