/*
 * Moves a capsule body by setting its velocity and rotation once per physics step. awake finds or
 * adds the body and capsule and records the standing shape; move then checks the ground, turns the
 * figure, sets the velocity, updates the crouch and tells the animator. That order matters,
 * because the later steps use the grounded_ value left by the ground check and the jump.
 */
#include "packages/onfoot/third_person_character.hpp"

#include <algorithm>
#include <cmath>

#include "engine/animator.hpp"
#include "engine/engine.hpp"
#include "physics/colliders.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {
// Degrees about the vertical axis: 0 along +z, 90 along +x.
float yaw_of(const Vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); }
}  // namespace

void ThirdPersonCharacter::awake() {
    Rigidbody* rb = object().get_component<Rigidbody>();
    if (!rb) {
        rb = &object().add_component<Rigidbody>();
        rb->set_mass(80.0f);
    }
    rb->set_freeze_rotation(true, true, true);
    body_ = ref(rb);
    CapsuleCollider* cap = object().get_component<CapsuleCollider>();
    if (!cap) {
        cap = &object().add_component<CapsuleCollider>();
        cap->set_radius(0.3f);
        cap->set_height(1.8f);
        cap->set_center(Vec3(0.0f, 0.9f, 0.0f));
    }
    capsule_ = ref(cap);
    // Recorded from the capsule in use, whether found or added, so standing up restores its own
    // shape.
    standing_height_ = cap->height();
    standing_center_ = cap->center();
}

void ThirdPersonCharacter::check_ground() {
    grounded_ = false;
    ground_normal_ = kUp;
    PhysicsWorld* world = physics_world(engine());
    Rigidbody* rb = body_.get();
    if (!world || !rb) return;
    // From a little above the feet: a ray starting exactly on the ground can miss it.
    const Vec3 origin = transform().position() + Vec3(0.0f, 0.1f, 0.0f);
    RaycastFilter filter;
    filter.ignore = rb;
    // The 0.1 makes up for the raised origin, so by default the ray ends 0.3 below the feet.
    if (auto hit = world->raycast(origin, -kUp, 0.1f + ground_check_distance, filter)) {
        // Moving upwards fast (a jump just started) is not standing.
        if (rb->velocity().y <= jump_power * 0.5f) {
            grounded_ = true;
            ground_normal_ = hit->normal;
        }
    }
}

void ThirdPersonCharacter::set_crouch(bool crouch) {
    CapsuleCollider* cap = capsule_.get();
    if (!cap || crouch == crouching_) return;
    if (!crouch) {
        // Stand up only with room overhead.
        if (PhysicsWorld* world = physics_world(engine())) {
            RaycastFilter filter;
            filter.ignore = body_.get();
            // Checks the space the capsule would grow into: at the defaults, from 0.9 up to 1.8.
            // When it is blocked the figure stays crouched, and move tries again on each step
            // without crouch held.
            const Vec3 origin = transform().position() + Vec3(0.0f, standing_height_ * crouch_height, 0.0f);
            if (world->raycast(origin, kUp, standing_height_ * (1.0f - crouch_height), filter)) return;
        }
        cap->set_height(standing_height_);
        cap->set_center(standing_center_);
    } else {
        const float h = standing_height_ * crouch_height;
        cap->set_height(h);
        // Scaling the centre with the height keeps the feet in place: 1.8 high at 0.9 becomes 0.9
        // high at 0.45, and the bottom stays at 0.
        cap->set_center(Vec3(standing_center_.x, standing_center_.y * crouch_height, standing_center_.z));
    }
    crouching_ = crouch;
}

void ThirdPersonCharacter::move(Vec3 m, bool crouch, bool jump) {
    Rigidbody* rb = body_.get();
    if (!rb) return;
    const auto dt = static_cast<float>(engine().clock().fixed_delta_time());
    if (glm::length(m) > 1.0f) m = glm::normalize(m);
    check_ground();
    // Along the ground: flattened, then laid on the slope underfoot.
    m.y = 0.0f;
    // Removes the part of the move that points along the ground normal, which leaves a vertical
    // part on slopes.
    if (grounded_) m -= ground_normal_ * glm::dot(m, ground_normal_);
    last_move_ = m;

    const Vec3 flat(m.x, 0.0f, m.z);
    if (glm::length(flat) > 1e-3f) {
        const float current = yaw_of(rb->rotation() * kForward);
        // Wraps the difference into -180 to 180 for the shorter way round: from 170 to -170 it is
        // -340 + 540 = 200, less 180, a turn of 20.
        float d = std::fmod(yaw_of(flat) - current + 540.0f, 360.0f) - 180.0f;
        d = std::clamp(d, -turn_speed * dt, turn_speed * dt);
        rb->move_rotation(quat_from_euler(Vec3(0.0f, current + d, 0.0f)));
    }

    Vec3 v = rb->velocity();
    if (grounded_) {
        v.x = m.x * walk_speed;
        v.z = m.z * walk_speed;
        // On level ground m.y is 0 and the body keeps its own vertical speed.
        if (m.y != 0.0f) v.y = m.y * walk_speed;
        if (jump && !crouch && !crouching_) {
            v.y = jump_power;
            grounded_ = false;
        }
    } else if (gravity_multiplier > 1.0f) {
        // Adds only the share beyond the world's own gravity, so a multiplier of 2 adds it once
        // more.
        if (PhysicsWorld* world = physics_world(engine())) v += world->gravity() * (gravity_multiplier - 1.0f) * dt;
    }
    rb->set_velocity(v);

    // Holding crouch in the air keeps the current posture, crouching starts only on the ground,
    // and letting go tries to stand up.
    set_crouch(crouch && grounded_ ? true : (crouch ? crouching_ : false));

    walking_ = grounded_ && glm::length(flat) > 0.1f;
    if (Animator* anim = object().get_component_in_children<Animator>()) anim->set_bool("walk", walking_);
}

}  // namespace kerb
