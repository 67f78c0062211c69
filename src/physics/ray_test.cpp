/*
 * Finds where a ray first meets one Bullet object. Boxes and compounds made up of boxes get a slab
 * test in the box's own axes; other shapes go to Bullet's single-object ray test. Both paths take
 * the caller's `hit.fraction` as their limit and write `hit` only for a strictly nearer hit, so
 * one `hit` can be carried across many objects.
 */
#include "physics/ray_test.hpp"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace kerb {

namespace {

// The slab test of a ray in the box's own axes.
bool ray_box(const btVector3& from, const btVector3& to, const btTransform& t, const btVector3& half, RayObjectHit& hit) {
    const btMatrix3x3& basis = t.getBasis();
    const btVector3 o = (from - t.getOrigin()) * basis;  // the transpose: world to box axes
    const btVector3 d = (to - from) * basis;
    btScalar t_enter = -BT_LARGE_FLOAT, t_exit = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to a slab would divide by almost zero; it either lies between the two
        // faces for its whole length or misses.
        if (btFabs(d[i]) < btScalar(1e-12)) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        const btScalar inv = btScalar(1) / d[i];
        // With half 1, a start at -3 and d 4, the faces are crossed at 0.5 and 1, so the ray
        // enters at 0.5 through the negative face.
        btScalar t0 = (-half[i] - o[i]) * inv;
        btScalar t1 = (half[i] - o[i]) * inv;
        btScalar s = -1;  // entering through the negative face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > t_enter) {
            t_enter = t0;
            axis = i;
            sign = s;
        }
        t_exit = btMin(t_exit, t1);
        if (t_enter > t_exit) return false;
    }
    // No axis means a ray of no length. A negative entry means the start is inside the box or past
    // it.
    if (axis < 0 || t_enter < 0 || t_enter > 1 || t_enter >= hit.fraction) return false;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    hit.fraction = t_enter;
    hit.normal = basis * n;
    hit.child = -1;
    return true;
}

}  // namespace

bool ray_test_object(const btVector3& from, const btVector3& to, const btCollisionObject& object, RayObjectHit& hit) {
    const btCollisionShape* shape = object.getCollisionShape();
    if (!shape) return false;
    const btTransform& t = object.getWorldTransform();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
        return ray_box(from, to, t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), hit);
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        // One child that is not a box sends the whole compound to Bullet; an empty compound stays
        // here and reports a miss.
        bool all_boxes = true;
        for (int i = 0; i < compound->getNumChildShapes() && all_boxes; ++i)
            all_boxes = compound->getChildShape(i)->getShapeType() == BOX_SHAPE_PROXYTYPE;
        if (all_boxes) {
            bool any = false;
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                const auto* box = static_cast<const btBoxShape*>(compound->getChildShape(i));
                // Each hit lowers `hit.fraction`, so a later child must be nearer: entries at 0.6,
                // 0.4 and 0.5 leave child 1.
                if (ray_box(from, to, t * compound->getChildTransform(i), box->getHalfExtentsWithMargin(), hit)) {
                    hit.child = i;
                    any = true;
                }
            }
            return any;
        }
    }
    // Everything else through Bullet, with its GJK cast (its default misses now and then on
    // long shapes).
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int child = -1;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
            const btScalar f = ClosestRayResultCallback::addSingleResult(r, normal_in_world);
            // Bullet's compound test marks its results with part -1 and puts the child index in
            // `m_triangleIndex`; for a triangle mesh that field is a real triangle.
            child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
            return f;
        }
    } cb(from, to);
    cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    cb.m_closestHitFraction = hit.fraction;
    btTransform from_t, to_t;
    from_t.setIdentity();
    to_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setOrigin(to);
    btCollisionWorld::rayTestSingle(from_t, to_t, const_cast<btCollisionObject*>(&object), shape, t, cb);
    if (!cb.hasHit() || cb.m_closestHitFraction >= hit.fraction) return false;
    hit.fraction = cb.m_closestHitFraction;
    // A normal of no length cannot be normalised, so up stands in.
    hit.normal = cb.m_hitNormalWorld.length2() > 0 ? cb.m_hitNormalWorld.normalized() : btVector3(0, 1, 0);
    hit.child = cb.child;
    return true;
}

}  // namespace kerb
