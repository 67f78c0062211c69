#pragma once
// The player's control of a third-person character: axes turned into a move relative to the
// camera, a walk key, crouch and jump.

#include <string>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
class ThirdPersonCharacter;

/// Drives the ThirdPersonCharacter on its object every physics step. Games derive from it
/// and override `read_axes` to take the axes from elsewhere.
class ThirdPersonUserControl : public Behaviour {
public:
    /// The camera the move is relative to; when unset the main camera at start, and world
    /// axes when there was none.
    Ref<GameObject> camera;
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";
    /// Held: half speed (default "left_shift").
    std::string walk_key = "left_shift";
    /// Held: crouch (default "c").
    std::string crouch_key = "c";
    /// Pressed: jump at the next physics step (default "Jump").
    std::string jump_button = "Jump";

    /// The move vector: `v` times the camera's forward with its height removed and normalised,
    /// plus `h` times the camera's right; halved while `walk` is held.
    static Vec3 compute_move(float h, float v, const Vec3& camera_forward, const Vec3& camera_right, bool walk);

    void start() override;
    /// Latches the jump button between physics steps.
    void update() override;
    /// Reads the axes and keys and moves the character.
    void fixed_update() override;

    /// A jump is latched for the next physics step.
    bool jump_pending() const { return jump_; }

protected:
    /// The horizontal and vertical axes, each -1..1. The package reads the input axes.
    virtual void read_axes(float& h, float& v);

private:
    Ref<ThirdPersonCharacter> character_;
    bool has_camera_ = false;
    bool jump_ = false;
};

}  // namespace kerb
