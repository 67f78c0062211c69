/*
 * Enters the on-foot behaviours in the engine's type registry, pairing each class with its base
 * and its members with string names. The strings are independent of the C++ spelling, so renaming
 * a member leaves the registered name as it was, and changing a string changes the name that
 * lookups must use.
 */
#include "game/onfoot/onfoot_types.hpp"

#include "engine/registry.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/on_foot_link.hpp"
#include "game/onfoot/player_sit_in_car.hpp"
#include "game/onfoot/walk_cycle.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void register_onfoot_game_types(TypeRegistry& r) {
    // Two of these members are also used directly from C++: PlayerSitInCar::EnterButtonClicked
    // shows `speedmeter` and calls CarKinematicFalse() on boarding. A change to either affects
    // that path as well as access by name.
    r.add<ExitCarScript, Behaviour>("ExitCarScript")
        .field("playerPos1", &ExitCarScript::playerPos1)
        .field("playerPos2", &ExitCarScript::playerPos2)
        .field("playerPos3", &ExitCarScript::playerPos3)
        .field("playerPos4", &ExitCarScript::playerPos4)
        .field("player", &ExitCarScript::player)
        .field("joystick", &ExitCarScript::joystick)
        .field("carKinematic1", &ExitCarScript::carKinematic1)
        .field("carKinematic2", &ExitCarScript::carKinematic2)
        .field("carKinematic3", &ExitCarScript::carKinematic3)
        .field("carKinematic4", &ExitCarScript::carKinematic4)
        .field("playerCom", &ExitCarScript::playerCom)
        .field("exitCarButton", &ExitCarScript::exitCarButton)
        .field("PlayerAnimator", &ExitCarScript::PlayerAnimator)
        .field("FakePoliceMan", &ExitCarScript::FakePoliceMan)
        .field("MyJoystick", &ExitCarScript::MyJoystick)
        .field("GPsound", &ExitCarScript::GPsound)
        .field("Dancesound", &ExitCarScript::Dancesound)
        .field("DanceDialog", &ExitCarScript::DanceDialog)
        .field("speedmeter", &ExitCarScript::speedmeter)
        .op("ExitCarClicked", &ExitCarScript::ExitCarClicked)
        .op("CarKinematicFalse", &ExitCarScript::CarKinematicFalse)
        .op("OkButtonclicked", &ExitCarScript::OkButtonclicked)
        .op("ShowDancingDialog", &ExitCarScript::ShowDancingDialog)
        .op("StartDance", &ExitCarScript::StartDance);
    // The order of carCom1 to carCom4 carries meaning: EnterButtonClicked hands them over as the
    // entries for buses 1 to 4, so data that swaps two of them sends the camera to the wrong bus.
    // The trigger handlers are virtual overrides and need no entry here.
    r.add<PlayerSitInCar, Behaviour>("PlayerSitInCar")
        .field("carCom1", &PlayerSitInCar::carCom1)
        .field("carCom2", &PlayerSitInCar::carCom2)
        .field("carCom3", &PlayerSitInCar::carCom3)
        .field("carCom4", &PlayerSitInCar::carCom4)
        .field("player", &PlayerSitInCar::player)
        .field("enterCarButton", &PlayerSitInCar::enterCarButton)
        .field("joystick", &PlayerSitInCar::joystick)
        .field("exitButton", &PlayerSitInCar::exitButton)
        .op("EnterButtonClicked", &PlayerSitInCar::EnterButtonClicked);
    // The registered names are camel case while the members are not: "horizontalAxis" sets
    // horizontal_axis, "verticalAxis" sets vertical_axis.
    r.add<OnFootJoystick, Joystick>("OnFootJoystick")
        .field("horizontalAxis", &OnFootJoystick::horizontal_axis)
        .field("verticalAxis", &OnFootJoystick::vertical_axis);
    // No fields or operations: the class only overrides read_axes(), and the store keys it reads
    // are constants rather than data.
    r.add<OnFootControl, ThirdPersonUserControl>("OnFootControl");
    // Only the limbs and the three tuning values are registered. The phase, the swing and the last
    // position are private running state that update() rebuilds.
    r.add<WalkCycle, Behaviour>("WalkCycle")
        .field("leftLeg", &WalkCycle::leftLeg)
        .field("rightLeg", &WalkCycle::rightLeg)
        .field("leftArm", &WalkCycle::leftArm)
        .field("rightArm", &WalkCycle::rightArm)
        .field("stride", &WalkCycle::stride)
        .field("fullSpeed", &WalkCycle::fullSpeed)
        .field("cadence", &WalkCycle::cadence);
}

}  // namespace kerb
