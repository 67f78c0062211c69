/*
 * Moves the walking driver from the fine post into the dialog, and from the dialog's OK to the
 * passenger character; the open dialog itself is the only state that guards against a second
 * entry.
 */
#include "game/traffic/challan_position_script.hpp"

#include "engine/animator.hpp"
#include "engine/engine.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/on_foot_link.hpp"
#include "game/play/control_options.hpp"

namespace kerb {

void ChallanPositionScript::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("challan")) return;
    // A dialog under an inactive parent counts as closed, and so does an unset one: the joystick
    // is then still zeroed and hidden.
    const GameObject* dialog = challandialouge.get();
    if (dialog && dialog->active_in_hierarchy()) return;
    // A hidden joystick writes no more, so its last push would keep the driver walking.
    Prefs& prefs = engine().prefs();
    prefs.set_float(kJoyStickValX, 0.0f);
    prefs.set_float(kJoyStickValY, 0.0f);
    if (auto* exit = engine().find_object_of_type<ExitCarScript>()) set_shown(exit->MyJoystick, false);
    engine().log().write("joystick false");
    set_shown(challandialouge, true);
}

void ChallanPositionScript::DialougeBoxFalse() {
    set_shown(challandialouge, false);
    set_shown(parkingpath, false);
    if (GameObject* character = passengercharacter.get()) {
        character->set_active(true);
        // The character is activated first, so the animator is enabled on an object that is
        // already switched on.
        if (auto* animator = character->get_component<Animator>()) animator->set_enabled(true);
    }
}

}  // namespace kerb
