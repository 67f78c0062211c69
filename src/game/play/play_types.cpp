/*
 * Describes the level's classes to the type registry, so that their members can be reached by text
 * name as well as from C++. Each add() call gives a class, its base where it has one, and its
 * registered name, then chains the members to expose. Fields, properties and ops are bound to
 * member pointers or accessor functions, so the text is a contract of its own: renaming a C++
 * member leaves the string as it was, and changing the string breaks whoever looks it up.
 */
#include "game/play/play_types.hpp"

#include "engine/registry.hpp"
#include "game/play/audio_script.hpp"
#include "game/play/background_pause.hpp"
#include "game/play/bus_camera.hpp"
#include "game/play/bus_controller.hpp"
#include "game/play/game_complete_script.hpp"
#include "game/play/game_fail_script.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/level_vehicle_manager.hpp"
#include "game/play/objective_dialog_script.hpp"
#include "game/play/pause_menu_script.hpp"
#include "game/play/steering_wheel.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "packages/vehicle/input_component.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "packages/vehicle/vehicle_manager.hpp"

namespace kerb {

// Four classes here name a vehicle package type as their base: VehicleInput, BusController,
// LevelVehicleManager and BusCamera. That is why the package has to be registered before this
// runs.
void register_play_types(TypeRegistry& r) {
    // Exposes the state flags, the scene references and the button handlers. The two ending
    // sequences, format_time_left() and the private helpers are left out, so they can be reached
    // from C++ alone; awake(), start() and update() are overrides called through the base class.
    // Spellings such as "pausedialouge" and "rateUSDialogue" are the registered names and have to
    // be kept exactly. RateUsButton is the one op in this group that takes an argument, the store
    // address. "instance" goes through the static accessor instead of a data member.
    r.add<GameplayScript, Behaviour>("GameplayScript")
        .field("isGameStarted", &GameplayScript::isGameStarted)
        .field("isGamePaused", &GameplayScript::isGamePaused)
        .field("isGameComplete", &GameplayScript::isGameComplete)
        .field("isGameFailed", &GameplayScript::isGameFailed)
        .field("levelTime", &GameplayScript::levelTime)
        .field("earning", &GameplayScript::earning)
        .field("GameButtons", &GameplayScript::GameButtons)
        .field("timeRemainingText", &GameplayScript::timeRemainingText)
        .field("objectivePanel", &GameplayScript::objectivePanel)
        .field("GameCompleteDialog", &GameplayScript::GameCompleteDialog)
        .field("GameFailDialog", &GameplayScript::GameFailDialog)
        .field("pausedialouge", &GameplayScript::pausedialouge)
        .field("rateUSDialogue", &GameplayScript::rateUSDialogue)
        .field("RewardText", &GameplayScript::RewardText)
        .field("loadingPanel", &GameplayScript::loadingPanel)
        .field("cam", &GameplayScript::cam)
        .field("nitrobuttonsound", &GameplayScript::nitrobuttonsound)
        .field("buttonsTick", &GameplayScript::buttonsTick)
        .field("steeringTick", &GameplayScript::steeringTick)
        .field("TiltTick", &GameplayScript::TiltTick)
        .field("LeftButton", &GameplayScript::LeftButton)
        .field("RightButton", &GameplayScript::RightButton)
        .field("Steering", &GameplayScript::Steering)
        .op("ObjectiveOkButton", &GameplayScript::ObjectiveOkButton)
        .op("LevelCompleted", &GameplayScript::LevelCompleted)
        .op("LevelFailed", &GameplayScript::LevelFailed)
        .op("ShowGameButtons", &GameplayScript::ShowGameButtons)
        .op("HideGameButtons", &GameplayScript::HideGameButtons)
        .op("PauseButton", &GameplayScript::PauseButton)
        .op("ResumeButton", &GameplayScript::ResumeButton)
        .op("RestartButton", &GameplayScript::RestartButton)
        .op("MainMenuButton", &GameplayScript::MainMenuButton)
        .op("NextButton", &GameplayScript::NextButton)
        .op("RateUsButton", &GameplayScript::RateUsButton)
        .op("ButtonsOptionClicked", &GameplayScript::ButtonsOptionClicked)
        .op("SteeringOptionClicked", &GameplayScript::SteeringOptionClicked)
        .op("TiltOptionClicked", &GameplayScript::TiltOptionClicked)
        .op("NitroButtonClickedDown", &GameplayScript::NitroButtonClickedDown)
        .op("NitroButtonClickedUp", &GameplayScript::NitroButtonClickedUp)
        .static_instance("instance", &GameplayScript::instance);

    // OkButtonClicked works on the GameplayScript it finds in the scene, so the dialog needs no
    // registered reference to the controller, just the one to its own panel.
    r.add<ObjectiveDialogScript, Behaviour>("ObjectiveDialogScript")
        .field("ObjectiveDialog", &ObjectiveDialogScript::ObjectiveDialog)
        .op("ShowObjectiveDialog", &ObjectiveDialogScript::ShowObjectiveDialog)
        .op("HideObjectiveDialog", &ObjectiveDialogScript::HideObjectiveDialog)
        .op("OkButtonClicked", &ObjectiveDialogScript::OkButtonClicked);

    // The four clips are properties, not fields: reading and writing go through name accessors, so
    // a clip is given as text such as "click" or "level_failed". Those names have to match the
    // ones under which add_sound_cues() adds its clips.
    r.add<AudioScript, Behaviour>("AudioScript")
        .property("levelCompleteClip", &AudioScript::level_complete_clip_name, &AudioScript::set_level_complete_clip_name)
        .property("levelFailedClip", &AudioScript::level_failed_clip_name, &AudioScript::set_level_failed_clip_name)
        .property("clickClip", &AudioScript::click_clip_name, &AudioScript::set_click_clip_name)
        .property("settingsClickClip", &AudioScript::settings_click_clip_name, &AudioScript::set_settings_click_clip_name)
        .field("audioSource", &AudioScript::audioSource)
        .op("PlayClickSound", &AudioScript::PlayClickSound)
        .op("PlaySettingsClickSound", &AudioScript::PlaySettingsClickSound)
        .op("PlayLevelCompleteSound", &AudioScript::PlayLevelCompleteSound)
        .op("PlayLevelFailedSound", &AudioScript::PlayLevelFailedSound)
        .static_instance("instance", &AudioScript::instance);

    // "SetSteerInput" has a caller that depends on the exact text: SteeringWheel::update() looks
    // the op up by this name on the receiver's components and then sends its message under it.
    // Without this entry VehicleInput would not count as a receiver, and the wheel would log a
    // warning instead of steering. "istilt" is static, so it is bound to a getter and setter pair
    // and not to a member of one instance.
    r.add<VehicleInput, InputComponent>("VehicleInput")
        .field("MyRaceInput", &VehicleInput::MyRaceInput)
        .field("MySteerInput", &VehicleInput::MySteerInput)
        .field("myhandbrakeinput", &VehicleInput::myhandbrakeinput)
        .field("isbrakecamera", &VehicleInput::isbrakecamera)
        .field("cameramaxval", &VehicleInput::cameramaxval)
        .field("cameraminval", &VehicleInput::cameraminval)
        .field("isdrift", &VehicleInput::isdrift)
        .field("drifton", &VehicleInput::drifton)
        .field("cameradistance", &VehicleInput::cameradistance)
        .op("SetRaceInput", &VehicleInput::SetRaceInput)
        .op("SetSteerInput", &VehicleInput::SetSteerInput)
        .op("SetTilt", &VehicleInput::SetTilt)
        .op("brakedown", &VehicleInput::brakedown)
        .op("brakeup", &VehicleInput::brakeup)
        .op("DriftButtonClicked", &VehicleInput::DriftButtonClicked)
        .op("ResetCar", &VehicleInput::ResetCar)
        .static_field("istilt", &VehicleInput::istilt, &VehicleInput::set_istilt);

    // No ops are listed, because the wheel is driven by its virtual pointer handlers and by
    // update(). rectT and centerPoint are exposed too, but start() overwrites them once it finds
    // the graphic and its rectangle, so values set earlier do not last. The dead radius is a
    // compile-time constant and cannot be set by name.
    r.add<SteeringWheel, Behaviour>("SteeringWheel")
        .field("UI_Element", &SteeringWheel::UI_Element)
        .field("rectT", &SteeringWheel::rectT)
        .field("centerPoint", &SteeringWheel::centerPoint)
        .field("maximumSteeringAngle", &SteeringWheel::maximumSteeringAngle)
        .field("wheelReleasedSpeed", &SteeringWheel::wheelReleasedSpeed)
        .field("wheelAngle", &SteeringWheel::wheelAngle)
        .field("wheelPrevAngle", &SteeringWheel::wheelPrevAngle)
        .field("wheelBeingHeld", &SteeringWheel::wheelBeingHeld)
        .field("InputController", &SteeringWheel::InputController);

    // Adds no members of its own here; the entry gives the game's bus a registered name and ties
    // it to its package base.
    r.add<BusController, VehicleController>("BusController");
    // Likewise without members: its start() fills the vehicle list from the scene.
    r.add<LevelVehicleManager, VehicleManager>("LevelVehicleManager");
    // Registered without a base class, unlike the other types here, with just its two framing
    // values.
    r.add<FollowFraming>("FollowFraming").field("height", &FollowFraming::height).field("distance", &FollowFraming::distance);
    r.add<BusCamera, FollowCamera>("BusCamera")
        .field("targetfrontPOS", &BusCamera::targetfrontPOS)
        .op("CameraButtonClicked", &BusCamera::CameraButtonClicked);

    // The string "ShowPauseDailog" repeats the spelling of the method, so anything calling it by
    // name has to use that spelling. The show and hide ops change the dialog and the clock but not
    // the sound; the button ops handle both.
    r.add<PauseMenuScript, Behaviour>("PauseMenuScript")
        .field("PauseDialog", &PauseMenuScript::PauseDialog)
        .field("buttonsTick", &PauseMenuScript::buttonsTick)
        .field("steeringTick", &PauseMenuScript::steeringTick)
        .field("TiltTick", &PauseMenuScript::TiltTick)
        .field("Steering", &PauseMenuScript::Steering)
        .field("LeftButton", &PauseMenuScript::LeftButton)
        .field("RightButton", &PauseMenuScript::RightButton)
        .op("PauseButtonClicked", &PauseMenuScript::PauseButtonClicked)
        .op("ResumeButtonClicked", &PauseMenuScript::ResumeButtonClicked)
        .op("RestartButtonClicked", &PauseMenuScript::RestartButtonClicked)
        .op("HomeButtonClicked", &PauseMenuScript::HomeButtonClicked)
        .op("ShowPauseDailog", &PauseMenuScript::ShowPauseDailog)
        .op("HidePauseDialog", &PauseMenuScript::HidePauseDialog)
        .op("ButtonsOptionClicked", &PauseMenuScript::ButtonsOptionClicked)
        .op("SteeringOptionClicked", &PauseMenuScript::SteeringOptionClicked)
        .op("TiltOptionClicked", &PauseMenuScript::TiltOptionClicked);

    // One field and no ops: the component is given its pause button by reference.
    r.add<BackgroundPause, Behaviour>("BackgroundPause").field("pauseButton", &BackgroundPause::pauseButton);

    // Both result dialogs expose handlers and no fields. They share the op name
    // "HomeButtonClicked" with the pause menu, so the name identifies a handler only together with
    // its type.
    r.add<GameCompleteScript, Behaviour>("GameCompleteScript")
        .op("NextButtonClicked", &GameCompleteScript::NextButtonClicked)
        .op("HomeButtonClicked", &GameCompleteScript::HomeButtonClicked);
    r.add<GameFailScript, Behaviour>("GameFailScript")
        .op("RestartButtonClicked", &GameFailScript::RestartButtonClicked)
        .op("HomeButtonClicked", &GameFailScript::HomeButtonClicked);
}

}  // namespace kerb
