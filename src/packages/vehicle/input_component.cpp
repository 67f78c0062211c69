/*
 * Turns two input axes into steer, throttle and brake for the target vehicle. update() only
 * latches the reset key, while fixed_update() hands over the inputs and then serves the latch. The
 * sign of the axis and the vehicle's speed together decide between driving and braking.
 */
#include "packages/vehicle/input_component.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

void InputComponent::update() {
    if (!reset_key.empty() && engine().input().key_down(reset_key)) pending_reset = true;
}

void InputComponent::fixed_update() {
    VehicleController* v = target.get();
    // Without a target a latched reset stays pending until a step that has one.
    if (!v) return;
    const float axis = keyboard_throttle();
    float throttle = 0, brake = 0;
    split_throttle(std::clamp(axis, 0.0f, 1.0f), std::clamp(-axis, 0.0f, 1.0f), v->forward_speed(), continuous_forward_reverse,
                   throttle, brake);
    v->set_inputs(keyboard_steer(), throttle, brake, 0.0f);
    if (pending_reset) perform_reset();
}

void InputComponent::split_throttle(float forward, float reverse, float speed, bool continuous, float& throttle, float& brake) {
    if (speed > kStopSpeed) {
        throttle = forward;
        brake = reverse;
    } else if (reverse > kStopSpeed) {
        // Negative throttle drives backwards: at standstill, reverse 0.6 gives throttle -0.6, or
        // brake 0.6 when not continuous.
        throttle = continuous ? -reverse : 0.0f;
        brake = continuous ? 0.0f : reverse;
    } else if (forward > kStopSpeed) {
        // At -3 m/s, forward 0.5 gives brake 0.5; from -0.1 m/s upwards it becomes throttle 0.5.
        const bool rolling_back = speed < -kStopSpeed;
        throttle = rolling_back ? 0.0f : forward;
        brake = rolling_back ? forward : 0.0f;
    } else {
        throttle = 0.0f;
        brake = 0.0f;
    }
}

float InputComponent::keyboard_steer() const { return std::clamp(engine().input().axis(steer_axis), -1.0f, 1.0f); }

float InputComponent::keyboard_throttle() const { return std::clamp(engine().input().axis(throttle_axis), -1.0f, 1.0f); }

bool InputComponent::keyboard_active() const { return keyboard_steer() != 0.0f || keyboard_throttle() != 0.0f; }

void InputComponent::perform_reset() {
    VehicleController* v = target.get();
    if (!v) return;
    v->reset_vehicle();
    pending_reset = false;
}

}  // namespace kerb
