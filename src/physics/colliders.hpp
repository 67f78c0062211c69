#pragma once
// The collider shapes: box, sphere, capsule, and the static triangle mesh of roads, ramps and
// terrain.

#include <cstdint>
#include <memory>

#include "engine/math.hpp"
#include "physics/physics_collider.hpp"

namespace kerb {

struct Mesh;

/// A box centred on `center`.
class BoxCollider : public PhysicsCollider {
public:
    /// Full extents in the object's axes, metres before the object's scale (default 1, 1, 1).
    Vec3 size() const { return size_; }
    void set_size(const Vec3& s);

    std::unique_ptr<btCollisionShape> create_shape(const Vec3& scale) const override;
    float volume(const Vec3& scale) const override;

private:
    Vec3 size_{1, 1, 1};
};

/// A sphere centred on `center`.
class SphereCollider : public PhysicsCollider {
public:
    /// Metres before the object's scale (the largest axis of it) (default 0.5).
    float radius() const { return radius_; }
    void set_radius(float r);

    std::unique_ptr<btCollisionShape> create_shape(const Vec3& scale) const override;
    float volume(const Vec3& scale) const override;

private:
    float radius_ = 0.5f;
};

/// A capsule along one of the object's axes, centred on `center`.
class CapsuleCollider : public PhysicsCollider {
public:
    /// Radius of the end caps, metres (default 0.5).
    float radius() const { return radius_; }
    void set_radius(float r);
    /// Total height including both caps, metres; never less than twice the radius (default 2).
    float height() const { return height_; }
    void set_height(float h);
    /// The axis it lies along: 0 x, 1 y, 2 z (default 1).
    int direction() const { return direction_; }
    void set_direction(int axis);

    std::unique_ptr<btCollisionShape> create_shape(const Vec3& scale) const override;
    float volume(const Vec3& scale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// A triangle mesh taken from the object's MeshFilter: roads, ramps, terrain. Meant for
/// static geometry (no rigid body, or a kinematic one). Follows the filter's mesh when it
/// changes.
class MeshCollider : public PhysicsCollider {
public:
    std::unique_ptr<btCollisionShape> create_shape(const Vec3& scale) const override;
    float volume(const Vec3& scale) const override;
    /// The mesh revision the shape was built from (0 before, or without a MeshFilter).
    std::uint64_t built_revision() const { return built_revision_; }

private:
    mutable std::uint64_t built_revision_ = 0;
    mutable std::shared_ptr<const Mesh> built_mesh_;  // the triangles the shape points into
};

}  // namespace kerb
