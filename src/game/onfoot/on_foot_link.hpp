#pragma once
// The game's link between the on-screen joystick and the walking figure: the joystick writes
// its axes into the preferences store every frame, and the figure's control step reads them
// back every physics step. Writing zeros there stops the figure.

#include <string>
#include <string_view>

#include "packages/onfoot/joystick.hpp"
#include "packages/onfoot/third_person_user_control.hpp"

namespace kerb {

/// Preferences keys (floats, default 0.0) that carry the joystick's horizontal and vertical
/// axes to the walking figure.
inline constexpr std::string_view kJoyStickValX = "JoyStickValX";
inline constexpr std::string_view kJoyStickValY = "JoyStickValY";

/// The on-screen joystick with the store link. While shown it writes its axes to
/// "JoyStickValX" and "JoyStickValY" every frame (a hidden joystick writes nothing, so the
/// store keeps its last values). While no pointer holds it, the desktop's keys and stick
/// steer it as a thumb would: the input axes `horizontalAxis` and `verticalAxis`, kept within
/// the knob's circle.
class OnFootJoystick : public Joystick {
public:
    /// Input axis read while no pointer holds the joystick (default "Horizontal": A/D, arrows,
    /// the left stick across). Empty reads 0.
    std::string horizontal_axis = "Horizontal";
    /// Input axis read while no pointer holds the joystick (default "Walk": W/S, arrows, the
    /// left stick along). Empty reads 0.
    std::string vertical_axis = "Walk";

    /// What the joystick reports this frame: the pointer's axes while held, else the keys'.
    Vec2 current_axes() const;

    void update() override;
};

/// The figure's control step reading its axes from the store ("JoyStickValX" horizontal,
/// "JoyStickValY" vertical, both 0.0 when absent) in place of the input axes; the walk key,
/// crouch and jump stay the package's.
class OnFootControl : public ThirdPersonUserControl {
protected:
    void read_axes(float& h, float& v) override;
};

}  // namespace kerb
