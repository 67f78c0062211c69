#pragma once
// Conversions between the engine's vectors and Bullet's (physics layer only).

#include <btBulletDynamicsCommon.h>

#include <cstring>

#include "engine/math.hpp"
#include "engine/object.hpp"

namespace kerb {

inline btVector3 to_bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion to_bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform to_bt(const Vec3& p, const Quat& q) { return btTransform(to_bt(q), to_bt(p)); }
inline Vec3 from_bt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat from_bt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// Sum of the transform change counts from an object up to its root: moves whenever the
/// object's world pose or scale may have changed.
inline std::uint64_t chain_stamp(const GameObject& object) {
    std::uint64_t s = 0;
    for (const GameObject* o = &object; o; o = o->parent()) s += o->transform().change_count();
    return s;
}

/// Whether two vectors hold the same bits: the cheap test for "changed at all", where a sign
/// flip of a zero or a mirrored axis counting as a change costs only a rebuild.
inline bool same_bits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

/// Absolute lossy scale: mirrored objects still get positive shape sizes.
inline Vec3 abs_scale(const GameObject& object) { return glm::abs(object.transform().lossy_scale()); }

}  // namespace kerb
