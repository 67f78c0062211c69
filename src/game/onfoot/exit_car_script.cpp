/*
 * Switches the player from driving to walking by showing and hiding scene objects, retargeting the
 * follow camera and freezing the buses. Other behaviours are looked up by type at the time of each
 * call, and a missing one skips its own step while the rest still run. CarKinematicFalse()
 * reverses the freezing alone; the controls and the camera stay as ExitCarClicked() left them.
 */
#include "game/onfoot/exit_car_script.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/traffic/challan_position_script.hpp"
#include "packages/vehicle/follow_camera.hpp"

namespace kerb {

void ExitCarScript::ExitCarClicked() {
    set_shown(speedmeter, false);
    engine().log().write("Exit Car button Clicked");
    set_shown(player, true);
    set_shown(joystick, true);
    set_shown(exitCarButton, false);
    if (FollowCamera* camera = scene_follow_camera(engine())) {
        camera->target = playerCom;
        camera->follow_velocity = false;
    }
    if (GameplayScript* level = scene_level_controller(engine())) level->HideGameButtons();
    set_buses_kinematic(buses(), true);
    GameObject* figure = player.get();
    // Bus number 2 yields playerPos2, for example; the figure is moved but not turned.
    GameObject* exit = chosen_bus_target<GameObject>(engine(), {playerPos1, playerPos2, playerPos3, playerPos4});
    if (figure && exit) figure->transform().set_position(exit->transform().position());
}

void ExitCarScript::CarKinematicFalse() { set_buses_kinematic(buses(), false); }

void ExitCarScript::OkButtonclicked() {
    if (auto* post = engine().find_object_of_type<ChallanPositionScript>()) post->DialougeBoxFalse();
    if (AudioSource* sound = GPsound.get()) sound->set_enabled(false);
}

void ExitCarScript::ShowDancingDialog() { set_shown(DanceDialog, true); }

void ExitCarScript::StartDance() {
    if (AudioSource* sound = Dancesound.get()) sound->set_enabled(true);
    GameObject* figure = PlayerAnimator.get();
    // Detached before PlayerAnimator is hidden below, so that it is no longer a child of the
    // hidden object.
    if (figure)
        if (GameObject* harry = figure->child("Harry")) harry->detach();
    if (GameObject* stand_in = FakePoliceMan.get()) {
        stand_in->set_active(true);
        if (figure) stand_in->transform().set_position(figure->transform().position());
    }
    set_shown(PlayerAnimator, false);
}

}  // namespace kerb
