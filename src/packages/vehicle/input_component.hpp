#pragma once
// The driver's seat: turns input into the commands of one vehicle controller.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class VehicleController;

/// Drives its target vehicle every physics step. The package's own controls are the keyboard
/// axes; games derive from it, override `fixed_update` and reuse the helpers.
class InputComponent : public Behaviour {
public:
    /// The vehicle driven; nothing happens while it is unset.
    Ref<VehicleController> target;
    /// The throttle axis backwards brakes while moving forwards and reverses once stopped
    /// (default true); off, it only brakes.
    bool continuous_forward_reverse = true;
    /// Input axis names for steering and for throttle and brake.
    std::string steer_axis = "Horizontal";
    std::string throttle_axis = "Vertical";
    /// A reset of the target is due at the next physics step.
    bool pending_reset = false;
    /// Key that asks for a reset (default "r").
    std::string reset_key = "r";

    /// Speed threshold of the forward and reverse logic, m/s.
    static constexpr float kStopSpeed = 0.1f;

    /// Reads the reset key (key presses last one frame, physics steps may skip frames).
    void update() override;
    /// Drives the target from the keyboard axes, then performs a pending reset.
    void fixed_update() override;

    /// Throttle and brake from forward and reverse commands (each 0..1) and the vehicle's
    /// signed forward speed: above 0.1 m/s forward drives and reverse brakes; otherwise
    /// reverse drives backwards (when `continuous` is set, else it brakes), and forward brakes
    /// while rolling backwards faster than 0.1 m/s and drives otherwise.
    static void split_throttle(float forward, float reverse, float speed, bool continuous, float& throttle, float& brake);

protected:
    /// Keyboard steering, -1..1.
    float keyboard_steer() const;
    /// Keyboard throttle axis, -1..1 (negative is back).
    float keyboard_throttle() const;
    /// Either keyboard axis is off centre.
    bool keyboard_active() const;
    /// Resets the target now and clears `pending_reset` (does nothing without a target).
    void perform_reset();
};

}  // namespace kerb
