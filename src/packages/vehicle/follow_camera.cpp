/*
 * Places the camera around its target once per late update, by the view that mode selects. Smooth
 * follow and orbit carry state between frames, each behind a valid flag: while the flag is clear,
 * the next frame starts afresh instead of easing. A change of mode clears both flags. The target's
 * position is stored after the view has run, so during the view it still holds the previous
 * frame's.
 */
#include "packages/vehicle/follow_camera.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {

// Heading of a direction in degrees (yaw 0 along +z, 90 along +x).
float yaw_of(const Vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); }

Vec3 along_yaw(float yaw_deg) {
    const float r = glm::radians(yaw_deg);
    return Vec3(std::sin(r), 0.0f, std::cos(r));
}

// Frame-rate independent approach factor for a rate per second.
float approach(float rate, float dt) { return 1.0f - std::exp(-std::max(rate, 0.0f) * dt); }

float lerp_angle(float from, float to, float t) {
    // Takes the short way round: from 350 to 10 the difference is -340, which becomes 20, so t =
    // 0.5 gives 360 and not 180. The result is not wrapped, which the sine and cosine do not mind.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return from + d * t;
}

}  // namespace

void FollowCamera::reset_smooth_follow() {
    smooth_valid_ = false;
    orbit_valid_ = false;
}

void FollowCamera::late_update() {
    if (mode != previous_mode_) {
        reset_smooth_follow();
        previous_mode_ = mode;
    }
    GameObject* t = target.get();
    if (!t) {
        // Forgotten so that a later target's speed is not measured across the gap.
        has_last_target_ = false;
        return;
    }
    const auto dt = static_cast<float>(engine().clock().delta_time());
    switch (mode) {
        case kFixed: update_fixed(*t); break;
        case kSmoothFollow: update_smooth_follow(*t, dt); break;
        case kOrbit: update_orbit(*t, dt); break;
        default: break;  // a derived camera's own view
    }
    last_target_position_ = t->transform().position();
    has_last_target_ = true;
}

void FollowCamera::update_fixed(GameObject& t) {
    const Vec3 tp = t.transform().position();
    const Quat heading = quat_from_euler(Vec3(0.0f, yaw_of(t.transform().forward()), 0.0f));
    Transform& cam = transform();
    cam.set_position(tp + heading * fixed_offset);
    cam.look_at(tp + Vec3(0.0f, look_height, 0.0f));
}

void FollowCamera::update_smooth_follow(GameObject& t, float dt) {
    const Vec3 tp = t.transform().position();
    Vec3 dir = t.transform().forward();
    if (follow_velocity) {
        // A rigidbody's own velocity comes first; otherwise it is estimated from the last
        // position, 0.5 m in 0.02 s being 25 m/s. With neither it stays zero and the heading is
        // used.
        Vec3 vel(0.0f);
        if (const Rigidbody* rb = t.get_component_in_parent<Rigidbody>())
            vel = rb->velocity();
        else if (has_last_target_ && dt > 0.0f)
            vel = (tp - last_target_position_) / dt;
        // Height is dropped before the speed test, so a target falling straight down does not turn
        // the camera.
        vel.y = 0.0f;
        if (glm::length(vel) > 1.0f) dir = vel;
    }
    const float wanted_yaw = yaw_of(dir);
    const float wanted_height = tp.y + height;
    if (!smooth_valid_) {
        smooth_yaw_ = wanted_yaw;
        smooth_height_ = wanted_height;
        smooth_valid_ = true;
    } else {
        // At damping 3 and a 0.02 s frame the factor is 1 - exp(-0.06), about 0.058 of the
        // remaining angle. A frame of zero length moves nothing.
        smooth_yaw_ = lerp_angle(smooth_yaw_, wanted_yaw, approach(rotation_damping, dt));
        smooth_height_ += (wanted_height - smooth_height_) * approach(height_damping, dt);
    }
    Vec3 pos = tp - along_yaw(smooth_yaw_) * distance;
    pos.y = smooth_height_;
    Transform& cam = transform();
    cam.set_position(pos);
    cam.look_at(tp + Vec3(0.0f, look_height, 0.0f));
}

void FollowCamera::update_orbit(GameObject& t, float dt) {
    const Vec3 tp = t.transform().position();
    Transform& cam = transform();
    if (!orbit_valid_) {
        // Start from where the camera is, so the view does not jump.
        const Vec3 off = cam.position() - tp;
        // A camera almost straight above or below has no usable direction, so the orbit then
        // starts behind the target.
        orbit_angle_ = glm::length(Vec2(off.x, off.z)) > 1e-3f ? yaw_of(off) : yaw_of(-t.transform().forward());
        orbit_valid_ = true;
    }
    // Wrapped so the angle stays small and keeps its float precision however long the orbit runs.
    orbit_angle_ = std::fmod(orbit_angle_ + orbit_speed * dt, 360.0f);
    cam.set_position(tp + along_yaw(orbit_angle_) * distance + Vec3(0.0f, height, 0.0f));
    cam.look_at(tp + Vec3(0.0f, look_height, 0.0f));
}

}  // namespace kerb
