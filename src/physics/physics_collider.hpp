#pragma once
// The physics side of every collider shape: what the world needs to place it, and where it
// belongs (a rigid body up its parent chain, or nothing: then it is static).

#include <cstdint>
#include <memory>

#include "engine/collider.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

class btCollisionShape;

namespace kerb {

class PhysicsWorld;
class Rigidbody;
struct ColliderState;

/// Base of the collider shapes. A collider with a rigid body on its object or on a parent is
/// part of that body; otherwise it is static and follows its transform. Trigger colliders
/// report overlaps and never push.
class PhysicsCollider : public Collider {
public:
    PhysicsCollider();
    ~PhysicsCollider() override;

    /// The rigid body this collider is part of, or nullptr for a static collider. Settled at
    /// the next physics step after a change.
    Rigidbody* attached_rigidbody() const;
    /// Never reused within an engine; 0 until first added to the world.
    std::uint32_t id() const;
    /// Added to the physics world now.
    bool in_world() const;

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
    // The world's record of this collider, while the world that keeps it lives.
    ColliderState* state() const;
    PhysicsWorld* world_ = nullptr;
    ColliderState* state_ = nullptr;  // from the first time in the world until destroyed
    std::shared_ptr<LifeToken> world_life_;
};

}  // namespace kerb
