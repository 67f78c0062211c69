/*
 * Turns input axes and keys into one move call per physics step. update runs between steps and
 * only latches the jump; fixed_update reads the rest, builds a camera-relative direction and
 * passes everything to the character.
 */
#include "packages/onfoot/third_person_user_control.hpp"

#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "packages/onfoot/third_person_character.hpp"

namespace kerb {

Vec3 ThirdPersonUserControl::compute_move(float h, float v, const Vec3& camera_forward, const Vec3& camera_right, bool walk) {
    Vec3 flat(camera_forward.x, 0.0f, camera_forward.z);
    const float len = glm::length(flat);
    // A camera looking straight up or down has no level direction, so forward input gives no move
    // instead of a division by zero.
    flat = len > 1e-6f ? flat / len : Vec3(0.0f);
    Vec3 m = v * flat + h * camera_right;
    if (walk) m *= 0.5f;
    return m;
}

void ThirdPersonUserControl::start() {
    character_ = ref(object().get_component<ThirdPersonCharacter>());
    if (!camera) {
        if (Camera* cam = main_camera(engine())) camera = ref(&cam->object());
    }
    has_camera_ = static_cast<bool>(camera);
}

void ThirdPersonUserControl::update() {
    // Keeps an earlier press, which a later frame without one would otherwise erase before the
    // physics step.
    if (!jump_) jump_ = engine().input().button_down(jump_button);
}

void ThirdPersonUserControl::read_axes(float& h, float& v) {
    h = engine().input().axis(horizontal_axis);
    v = engine().input().axis(vertical_axis);
}

void ThirdPersonUserControl::fixed_update() {
    float h = 0, v = 0;
    read_axes(h, v);
    const Input& in = engine().input();
    const bool crouch = in.key(crouch_key);
    Vec3 fwd = kForward, right = kRight;
    // A camera that existed at start but went away since leaves the world axes.
    if (has_camera_) {
        if (GameObject* cam = camera.get()) {
            fwd = cam->transform().forward();
            right = cam->transform().right();
        }
    }
    const Vec3 m = compute_move(h, v, fwd, right, in.key(walk_key));
    if (ThirdPersonCharacter* c = character_.get()) c->move(m, crouch, jump_);
    // Cleared even if the character could not jump, so a press in mid-air is not saved for the
    // landing.
    jump_ = false;
}

}  // namespace kerb
