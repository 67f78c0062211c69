/*
 * Turns collider settings into Bullet shapes and volumes. The physics world calls create_shape
 * with the object's absolute scale when it settles a collider, and volume when it weighs a body's
 * centre of mass. A setter brings its value into range and then calls shape_changed, which asks
 * the world for a rebuild; the shape in use is not altered here. Radii and half extents in shapes
 * are at least 1e-3, while volumes may be zero.
 */
#include "physics/colliders.hpp"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <numbers>

#include "engine/mesh.hpp"
#include "engine/object.hpp"

namespace kerb {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Bullet's default collision margin; thin shapes get a smaller one so that their surface
// stays where the size says.
constexpr float kMargin = 0.04f;

float max3(const Vec3& v) { return std::max({v.x, v.y, v.z}); }

// A triangle mesh shape that owns its triangles.
struct MeshStorage {
    std::unique_ptr<btTriangleMesh> triangles;
};
// The order of the bases matters: MeshStorage is built first, so the triangles exist when Bullet's
// shape takes the pointer, and destroyed last, so they outlive the shape that reads them.
struct OwningMeshShape : MeshStorage, btBvhTriangleMeshShape {
    explicit OwningMeshShape(std::unique_ptr<btTriangleMesh> t) : MeshStorage{std::move(t)}, btBvhTriangleMeshShape(triangles.get(), true) {}
};

}  // namespace

void BoxCollider::set_size(const Vec3& s) {
    size_ = glm::abs(s);
    shape_changed();
}

std::unique_ptr<btCollisionShape> BoxCollider::create_shape(const Vec3& scale) const {
    const Vec3 half = glm::max(size_ * scale * 0.5f, Vec3(1e-3f));
    auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    // A quarter of the smallest half extent, at most kMargin: a slab 0.1 thick has half extent
    // 0.05 and margin 0.0125, while a unit box gets the full 0.04.
    shape->setMargin(std::min(kMargin, 0.25f * std::min({half.x, half.y, half.z})));
    return shape;
}

// Not held to a minimum as the shape is, so a box with a zero extent has no weight in the centre
// of mass.
float BoxCollider::volume(const Vec3& scale) const {
    const Vec3 s = size_ * scale;
    return s.x * s.y * s.z;
}

void SphereCollider::set_radius(float r) {
    radius_ = std::max(r, 0.0f);
    shape_changed();
}

std::unique_ptr<btCollisionShape> SphereCollider::create_shape(const Vec3& scale) const {
    return std::make_unique<btSphereShape>(std::max(radius_ * max3(scale), 1e-3f));
}

float SphereCollider::volume(const Vec3& scale) const {
    const float r = radius_ * max3(scale);
    return 4.0f / 3.0f * kPi * r * r * r;
}

void CapsuleCollider::set_radius(float r) {
    radius_ = std::max(r, 0.0f);
    shape_changed();
}

void CapsuleCollider::set_height(float h) {
    height_ = std::max(h, 0.0f);
    shape_changed();
}

void CapsuleCollider::set_direction(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    shape_changed();
}

namespace {
// Radius and straight length of a capsule after scaling: the radius follows the larger of
// the two cross axes, the height the axis it lies along.
void capsule_dims(float radius, float height, int axis, const Vec3& scale, float& r, float& straight) {
    const float along = scale[axis];
    const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    r = std::max(radius * across, 1e-3f);
    // Bullet's capsules take the length between the cap centres, so both caps come off the total
    // height. Radius 0.5, height 2, axis 1 and scale (1, 2, 3) give r = 0.5 * 3 = 1.5 and straight
    // = 4 - 3 = 1. A height too small for the caps gives 0, which is a sphere.
    straight = std::max(height * along - 2.0f * r, 0.0f);
}
}  // namespace

std::unique_ptr<btCollisionShape> CapsuleCollider::create_shape(const Vec3& scale) const {
    float r = 0, straight = 0;
    capsule_dims(radius_, height_, direction_, scale, r, straight);
    switch (direction_) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, straight);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, straight);
        default: return std::make_unique<btCapsuleShape>(r, straight);
    }
}

float CapsuleCollider::volume(const Vec3& scale) const {
    float r = 0, straight = 0;
    capsule_dims(radius_, height_, direction_, scale, r, straight);
    return kPi * r * r * (straight + 4.0f / 3.0f * r);
}

std::unique_ptr<btCollisionShape> MeshCollider::create_shape(const Vec3& scale) const {
    const MeshFilter* filter = object().get_component<MeshFilter>();
    built_mesh_ = filter ? filter->mesh() : nullptr;
    // Noted even when the result is an empty shape: the world compares this with the filter's
    // revision at each sync, and a stale value would mark the collider for rebuilding every time.
    built_revision_ = filter ? filter->revision() : 0;
    if (!built_mesh_ || built_mesh_->triangle_count() == 0 || !built_mesh_->valid()) return std::make_unique<btEmptyShape>();
    const Mesh& m = *built_mesh_;
    auto tris = std::make_unique<btTriangleMesh>(true, false);
    tris->preallocateIndices(static_cast<int>(m.indices.size()));
    tris->preallocateVertices(static_cast<int>(m.positions.size()));
    auto at = [&](std::uint32_t i) {
        const Vec3 p = m.positions[i] * scale;
        return btVector3(p.x, p.y, p.z);
    };
    // The scale is baked into the vertices as they are copied. One or two indices left over at the
    // end form no triangle and are dropped.
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) tris->addTriangle(at(m.indices[i]), at(m.indices[i + 1]), at(m.indices[i + 2]));
    return std::make_unique<OwningMeshShape>(std::move(tris));
}

// A mesh has no weight beside solid shapes in a body's centre of mass; if the total volume is
// zero, the world averages the part positions instead.
float MeshCollider::volume(const Vec3&) const { return 0.0f; }

}  // namespace kerb
