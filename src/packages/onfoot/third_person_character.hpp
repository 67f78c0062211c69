#pragma once
// A walking figure on a capsule body: moves, turns towards where it walks, jumps, crouches,
// and tells its animator when it walks.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Rigidbody;
class CapsuleCollider;
class Animator;

/// Needs a Rigidbody and a CapsuleCollider on its object (added when missing; the body's
/// rotation is frozen, the figure turns itself). The object's origin is at the feet.
/// Driven by calling `move` every physics step (a user control does it).
class ThirdPersonCharacter : public Behaviour {
public:
    /// Speed at a full move vector, m/s (default 2).
    float walk_speed = 2.0f;
    /// How fast it turns to face its move, degrees per second (default 540).
    float turn_speed = 540.0f;
    /// Upward speed of a jump, m/s (default 5).
    float jump_power = 5.0f;
    /// How far below the feet still counts as standing, m (default 0.3).
    float ground_check_distance = 0.3f;
    /// Capsule height while crouching, as a fraction of the standing height (default 0.5).
    float crouch_height = 0.5f;
    /// Extra gravity while airborne, as a multiple of the world's (default 2): snappier jumps.
    float gravity_multiplier = 2.0f;

    /// One physics step of walking. `move` is a world direction whose length (at most 1) is
    /// the fraction of the walk speed; its height is ignored. `jump` leaves the ground when
    /// standing and not crouching.
    void move(Vec3 move, bool crouch, bool jump);

    bool grounded() const { return grounded_; }
    bool crouching() const { return crouching_; }
    /// Walking on the ground (the animator's "walk" parameter).
    bool walking() const { return walking_; }
    /// The move of the last step after clamping and flattening, world axes.
    Vec3 last_move() const { return last_move_; }

    void awake() override;

private:
    void check_ground();
    void set_crouch(bool crouch);
    Ref<Rigidbody> body_;
    Ref<CapsuleCollider> capsule_;
    float standing_height_ = 1.8f;
    Vec3 standing_center_{0.0f, 0.9f, 0.0f};
    Vec3 ground_normal_{0.0f, 1.0f, 0.0f};
    Vec3 last_move_{0.0f};
    bool grounded_ = false;
    bool crouching_ = false;
    bool walking_ = false;
};

}  // namespace kerb
