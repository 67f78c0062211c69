#pragma once
// Vector types and the engine's conventions: y is up, +z is forward, +x is right. Euler
// angles are degrees, applied roll (z), then pitch (x), then yaw (y), so yaw 90 faces +x.

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kerb {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA colour, components 0..1.
struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    friend bool operator==(const Color&, const Color&) = default;
};

/// Rotation from Euler degrees (pitch about x, yaw about y, roll about z).
Quat quat_from_euler(const Vec3& degrees);
/// Euler degrees of a rotation, each in [0, 360).
Vec3 euler_from_quat(const Quat& q);
/// Rotation that faces `forward` with `up` as close to up as possible.
Quat quat_look_rotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};

}  // namespace kerb
