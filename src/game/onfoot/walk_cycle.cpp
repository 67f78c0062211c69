/*
 * Measures the figure's ground speed each frame, advances a phase by the distance walked, and
 * poses the limbs from the sine of that phase. Each arm swings against the leg on its own side.
 */
#include "game/onfoot/walk_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {
void turn_limb(const Ref<GameObject>& limb, float degrees) {
    if (GameObject* o = limb.get()) o->transform().set_local_rotation(quat_from_euler(Vec3(degrees, 0.0f, 0.0f)));
}
}  // namespace

void WalkCycle::on_enable() { has_last_ = false; }

void WalkCycle::update() {
    const auto dt = static_cast<float>(engine().clock().delta_time());
    const Vec3 at = transform().position();
    float speed = 0.0f;
    // A kinematic body is measured by its change of position, like a figure with no body. Height
    // is ignored either way.
    if (const Rigidbody* body = object().get_component<Rigidbody>(); body && !body->is_kinematic()) {
        const Vec3 v = body->velocity();
        speed = std::hypot(v.x, v.z);
    } else if (has_last_ && dt > 0.0f) {
        speed = std::hypot(at.x - last_position_.x, at.z - last_position_.z) / dt;
    }
    last_position_ = at;
    has_last_ = true;
    // Without elapsed time the limbs hold their pose, but the position is already recorded for the
    // next frame.
    if (dt <= 0.0f) return;

    // A `fullSpeed` of zero or less gives no swing instead of a division by zero.
    const float reach = std::clamp(fullSpeed > 0.0f ? speed / fullSpeed : 0.0f, 0.0f, 1.0f);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // At 3.5 m/s and a cadence of 0.7 the phase gains 2.45 turns a second; wrapping it keeps the
    // float precise.
    phase_ = std::fmod(phase_ + speed * cadence * kTwoPi * dt, kTwoPi);
    swing_ = stride * reach * std::sin(phase_);
    turn_limb(leftLeg, swing_);
    turn_limb(rightLeg, -swing_);
    turn_limb(leftArm, -0.8f * swing_);
    turn_limb(rightArm, 0.8f * swing_);
}

}  // namespace kerb
