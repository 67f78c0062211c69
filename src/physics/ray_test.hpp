#pragma once
// Ray tests against single Bullet objects, for queries that gather their candidates
// themselves (the vehicle's wheels). Boxes are solved exactly and cheaply; other shapes go
// through Bullet.

#include <btBulletDynamicsCommon.h>

namespace kerb {

/// Where a ray first meets an object: `fraction` of the way from `from` to `to` (0..1), and
/// the surface normal there (world axes, unit length). A ray that starts inside a box does not
/// hit it.
struct RayObjectHit {
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    int child = -1;  ///< the child of a compound shape that was hit, -1 for other shapes
};

/// Tests a ray against one object; false when it misses. Only hits nearer than `hit.fraction`
/// count and update `hit`.
bool ray_test_object(const btVector3& from, const btVector3& to, const btCollisionObject& object, RayObjectHit& hit);

}  // namespace kerb
