#pragma once
// The camera controller of the driven vehicle: fixed, smooth follow and orbit views.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;

/// Moves its own object (the camera) after every frame's updates. Fixed: at `fixed_offset` in
/// the target's heading, no smoothing. Smooth follow: `distance` behind and `height` above the
/// target, its heading and height easing after the target's, looking at the target. Orbit:
/// circling the target. Other `mode` values are left to derived classes: the package then
/// does nothing. Without a target the camera stays where it is.
class FollowCamera : public Behaviour {
public:
    static constexpr int kFixed = 0;
    static constexpr int kSmoothFollow = 1;
    static constexpr int kOrbit = 2;

    /// The object followed.
    Ref<GameObject> target;
    /// 0 fixed, 1 smooth follow (default), 2 orbit.
    int mode = kSmoothFollow;
    /// Smooth follow: metres above and behind the target.
    float height = 4.5f;
    float distance = 14.0f;
    /// Smooth follow: look along the target's velocity while it moves faster than 1 m/s
    /// (reversing included) instead of along its heading (default true).
    bool follow_velocity = true;
    /// Smooth follow: how fast the camera's height follows, per second (default 2).
    float height_damping = 2.0f;
    /// Smooth follow: how fast the heading follows, per second (default 3).
    float rotation_damping = 3.0f;
    /// Fixed: offset from the target in the target's heading axes (default 0, 3.5, -9).
    Vec3 fixed_offset{0.0f, 3.5f, -9.0f};
    /// Orbit: degrees per second about the target (default 12), at `distance` and `height`.
    float orbit_speed = 12.0f;
    /// Metres above the target's origin the camera looks at (default 1.5).
    float look_height = 1.5f;

    /// Forgets the smooth-follow state: the next smooth-follow frame starts right at its point.
    void reset_smooth_follow();

    void late_update() override;

protected:
    /// The views, each placing the camera for this frame; `dt` in game seconds.
    void update_fixed(GameObject& target_object);
    void update_smooth_follow(GameObject& target_object, float dt);
    void update_orbit(GameObject& target_object, float dt);
    /// The mode of the previous frame (-1 before the first).
    int previous_mode() const { return previous_mode_; }

private:
    int previous_mode_ = -1;
    bool smooth_valid_ = false;
    float smooth_yaw_ = 0.0f;      // degrees
    float smooth_height_ = 0.0f;   // world y of the camera
    float orbit_angle_ = 0.0f;     // degrees
    bool orbit_valid_ = false;
    Vec3 last_target_position_{0, 0, 0};
    bool has_last_target_ = false;
};

}  // namespace kerb
