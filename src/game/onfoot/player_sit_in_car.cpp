#include "game/onfoot/player_sit_in_car.hpp"

#include "engine/engine.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/on_foot_common.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"
#include "packages/vehicle/follow_camera.hpp"

namespace kerb {

void PlayerSitInCar::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    set_shown(enterCarButton, true);
    engine().log().write("here");
}

void PlayerSitInCar::on_trigger_stay(Collider&) { set_shown(enterCarButton, true); }

void PlayerSitInCar::on_trigger_exit(Collider&) { set_shown(enterCarButton, false); }

void PlayerSitInCar::on_disable() {
    // A hidden figure leaves its overlaps without an exit: its enter button would stay up
    // for a figure that is gone, and a tap on it would board the bus with nobody there.
    set_shown(enterCarButton, false);
}

void PlayerSitInCar::EnterButtonClicked() {
    ExitCarScript* exit = engine().find_object_of_type<ExitCarScript>();
    if (exit) set_shown(exit->speedmeter, true);
    if (const auto target = chosen_bus_entry<GameObject>(engine(), {carCom1, carCom2, carCom3, carCom4}))
        if (FollowCamera* camera = scene_follow_camera(engine())) {
            camera->target = *target;
            camera->follow_velocity = true;
        }
    if (GameplayScript* level = scene_level_controller(engine())) level->ShowGameButtons();
    set_shown(joystick, false);
    set_shown(player, false);
    set_shown(enterCarButton, false);
    set_shown(exitButton, true);
    if (exit) exit->CarKinematicFalse();
}

}  // namespace kerb
