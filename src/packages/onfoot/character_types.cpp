/*
 * Ties string names to the public settings of the walking figure and of the control that drives
 * it. The strings are separate from the C++ member names, so renaming a member leaves the
 * registered name as it was.
 */
#include "packages/onfoot/character_types.hpp"

#include "engine/registry.hpp"
#include "packages/onfoot/third_person_character.hpp"
#include "packages/onfoot/third_person_user_control.hpp"

namespace kerb {

void register_character_types(TypeRegistry& r) {
    // Only tuning values are listed; the grounded, crouching and walking state is worked out at
    // run time by move.
    r.add<ThirdPersonCharacter, Behaviour>("ThirdPersonCharacter")
        .field("walkSpeed", &ThirdPersonCharacter::walk_speed)
        .field("turnSpeed", &ThirdPersonCharacter::turn_speed)
        .field("jumpPower", &ThirdPersonCharacter::jump_power)
        .field("groundCheckDistance", &ThirdPersonCharacter::ground_check_distance)
        .field("crouchHeight", &ThirdPersonCharacter::crouch_height)
        .field("gravityMultiplier", &ThirdPersonCharacter::gravity_multiplier);
    // The latched jump and the character reference stay out, as the control sets them itself.
    r.add<ThirdPersonUserControl, Behaviour>("ThirdPersonUserControl")
        .field("camera", &ThirdPersonUserControl::camera)
        .field("horizontalAxis", &ThirdPersonUserControl::horizontal_axis)
        .field("verticalAxis", &ThirdPersonUserControl::vertical_axis)
        .field("walkKey", &ThirdPersonUserControl::walk_key)
        .field("crouchKey", &ThirdPersonUserControl::crouch_key)
        .field("jumpButton", &ThirdPersonUserControl::jump_button);
}

}  // namespace kerb
