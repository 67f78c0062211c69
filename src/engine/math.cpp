/*
 * Converts between Euler degrees, quaternions and a facing direction. quat_from_euler and
 * euler_from_quat must agree on the order yaw * pitch * roll, because the second reads its angles
 * from matrix terms that only this product gives. quat_look_rotation fills the same matrix columns
 * with right, up and forward.
 */
#include "engine/math.hpp"

#include <cmath>

namespace kerb {

Quat quat_from_euler(const Vec3& degrees) {
    const Vec3 r = glm::radians(degrees);
    const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

namespace {
// fmod keeps the sign, so -90 becomes 270. Values a hair under 360 snap to 0, so a tiny negative
// rounding error does not read as a full turn.
float wrap_degrees(float d) {
    float w = std::fmod(d, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 359.9999f) w = 0.0f;
    return w;
}
}  // namespace

Vec3 euler_from_quat(const Quat& qin) {
    // Inverse of yaw * pitch * roll: read the rotated basis back.
    const Quat q = glm::normalize(qin);
    const glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]; forward = m[2], up = m[1], right = m[0].
    const float sp = -m[2][1];
    float pitch, yaw, roll;
    // Facing straight up or down, yaw and roll turn about the same axis, so roll is set to 0 and
    // yaw takes the whole turn from the right vector.
    if (std::fabs(sp) > 0.99999f) {
        pitch = std::copysign(glm::half_pi<float>(), sp);
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0.0f;
    } else {
        pitch = std::asin(sp);
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    return {wrap_degrees(glm::degrees(pitch)), wrap_degrees(glm::degrees(yaw)), wrap_degrees(glm::degrees(roll))};
}

Quat quat_look_rotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    // With up parallel to forward the cross product vanishes; z then stands in for up, and x
    // becomes the right vector if forward lies along z too.
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

}  // namespace kerb
