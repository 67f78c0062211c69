/*
 * Runs a level from its objective panel to its end. start() freezes the clock until
 * ObjectiveOkButton() releases it; update() then counts `levelTime` down and fails the level when
 * it runs out. The state flags guard the transitions, so completion and failure exclude each
 * other, and each end plays its cue, frees the camera and starts a coroutine that shows the dialog
 * after a delay. Time scale and listener volume belong to the engine, so the pause menu's buttons
 * restore both before going on or leaving.
 */
#include "game/play/gameplay_script.hpp"

#include <cmath>
#include <fmt/format.h>

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/play/audio_script.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "game/play/control_options.hpp"
#include "game/play/scene_exits.hpp"
#include "game/play/vehicle_input.hpp"
#include "game/vehicle/vehicle_nitro.hpp"
#include "packages/tween/tweener.hpp"

namespace kerb {

namespace {
constexpr float kRewardRevealSeconds = 2.5f;
}  // namespace

GameplayScript* GameplayScript::instance(Engine& engine) { return engine.statics<Statics>().instance.get(); }

void GameplayScript::awake() { engine().statics<Statics>().instance = ref(this); }

// A time scale of 0 holds the level still behind the objective panel. The volume is set as well
// because PauseButton() mutes the engine's listener.
void GameplayScript::start() {
    engine().clock().set_time_scale(0.0);
    set_shown(objectivePanel, true);
    isGameStarted = false;
    isGameComplete = false;
    isGamePaused = false;
    HideGameButtons();
    engine().audio().set_listener_volume(1.0f);
}

// 75.4 gives "1:15" and 59.9 gives "0 : 59 ". Truncation goes towards zero, so the last frame's
// -0.01 shows as 0 and not as -1.
std::string GameplayScript::format_time_left(float seconds) {
    const int s = static_cast<int>(std::trunc(seconds));
    if (seconds < 60.0f) return fmt::format("0 : {} ", s);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

void GameplayScript::update() {
    if (!isGameStarted || isGamePaused || isGameComplete) return;
    // The negated test also catches a NaN, which would otherwise count for ever. Time is checked
    // before it is reduced, so the level fails on the frame after the one that takes it below
    // zero.
    if (!(levelTime >= 0.0f)) {
        LevelFailed();
        return;
    }
    levelTime -= static_cast<float>(engine().clock().delta_time());
    if (Text* t = timeRemainingText.get()) t->text = format_time_left(levelTime);
}

void GameplayScript::ObjectiveOkButton() {
    set_shown(objectivePanel, false);
    engine().clock().set_time_scale(1.0);
    isGameStarted = true;
    ShowGameButtons();
}

void GameplayScript::play_click() {
    if (AudioScript* cues = AudioScript::instance(engine())) cues->PlayClickSound();
}

// With no target the camera stays where it is; BusCamera's front view and ground check both accept
// an empty target.
void GameplayScript::stop_following() {
    if (GameObject* c = cam.get())
        if (auto* follow = c->get_component<FollowCamera>()) follow->target.reset();
}

// The flags let this pass once per level, so a second call pays no second reward and a failed
// level cannot be completed.
void GameplayScript::LevelCompleted() {
    if (!isGameStarted || isGamePaused || isGameComplete || isGameFailed) return;
    if (AudioScript* cues = AudioScript::instance(engine())) cues->PlayLevelCompleteSound();
    earning = engine().random().range(300, 500);
    isGameComplete = true;
    Prefs& prefs = engine().prefs();
    prefs.set_int("Earning", earning);
    prefs.set_int("TotalEarning", prefs.get_int("TotalEarning") + prefs.get_int("Earning"));
    stop_following();
    // Only finishing the newest unlocked level opens another: with "UnlockedLevel" at 4, finishing
    // level 4 makes it 5, while replaying level 2 leaves it at 4.
    if (prefs.get_int("UnlockedLevel") == prefs.get_int("level")) prefs.set_int("UnlockedLevel", prefs.get_int("UnlockedLevel") + 1);
    start_coroutine(level_complete_sequence());
}

Task GameplayScript::level_complete_sequence() {
    // Real seconds keep this wait independent of the time scale.
    co_await wait_real_seconds(2.0);
    if (Text* t = RewardText.get()) {
        t->rich_text = true;
        tween_text(*t, " " + std::to_string(earning), kRewardRevealSeconds, true, *this);
    }
    set_shown(GameCompleteDialog, true);
    Prefs& prefs = engine().prefs();
    // "level" is 0 when the level was not entered through the numbered level flow; 0 is no
    // level, so it does not count as a multiple of three.
    const int level = prefs.get_int("level");
    // Levels 3, 6, 9 and so on qualify. "RateUs" is set as soon as the dialog is shown, so it is
    // offered once whether or not the player answers.
    if (level > 0 && level % 3 == 0 && prefs.get_int("RateUs") == 0) {
        set_shown(rateUSDialogue, true);
        prefs.set_int("RateUs", 1);
    }
}

// The failed flag must be set here: update() does not test it and calls again every frame once
// time is out, and this guard keeps the cue and the sequence from starting twice.
void GameplayScript::LevelFailed() {
    if (!isGameStarted || isGamePaused || isGameComplete || isGameFailed) return;
    isGameFailed = true;
    stop_following();
    if (AudioScript* cues = AudioScript::instance(engine())) cues->PlayLevelFailedSound();
    start_coroutine(level_failed_sequence());
}

Task GameplayScript::level_failed_sequence() {
    co_await wait_real_seconds(0.5);
    set_shown(GameFailDialog, true);
}

// Shows every control, then corrects the first three for the stored scheme: 0 and 1 belong to the
// buttons scheme, 2 to the steering wheel, and tilt hides all three. Entries from 3 on stay shown
// in every scheme, and an unknown stored number leaves everything shown.
void GameplayScript::ShowGameButtons() {
    for (auto& b : GameButtons) set_shown(b, true);
    // A list shorter than three yields an empty reference, which set_shown() ignores.
    auto element = [&](std::size_t i) { return i < GameButtons.size() ? GameButtons[i] : Ref<GameObject>(); };
    switch (stored_control_scheme(engine())) {
        case 2:
            set_shown(element(0), true);
            set_shown(element(1), true);
            set_shown(element(2), false);
            break;
        case 1:
            set_shown(element(2), true);
            set_shown(element(0), false);
            set_shown(element(1), false);
            break;
        case 3:
            set_shown(element(0), false);
            set_shown(element(1), false);
            set_shown(element(2), false);
            if (auto* input = engine().find_object_of_type<VehicleInput>()) input->SetTilt();
            break;
        default:
            break;
    }
}

void GameplayScript::HideGameButtons() {
    for (auto& b : GameButtons) set_shown(b, false);
}

void GameplayScript::PauseButton() {
    if (isGameComplete || isGamePaused || !isGameStarted) return;
    isGamePaused = true;
    set_shown(pausedialouge, true);
    play_click();
    engine().audio().set_listener_volume(0.0f);
    engine().clock().set_time_scale(0.0);
}

// The guard matters before the start too: the clock is then stopped by the objective panel, not by
// a pause, and must not be released from here.
void GameplayScript::ResumeButton() {
    if (!isGamePaused) return;
    isGamePaused = false;
    play_click();
    engine().clock().set_time_scale(1.0);
    set_shown(pausedialouge, false);
    engine().audio().set_listener_volume(1.0f);
    show_interstitial(engine());
}

// Unlike ResumeButton() this needs no pause to be in force. The scene is reloaded by its build
// index, with -1 passed when the object is in no scene.
void GameplayScript::RestartButton() {
    isGamePaused = false;
    play_click();
    engine().clock().set_time_scale(1.0);
    engine().audio().set_listener_volume(1.0f);
    set_shown(pausedialouge, false);
    const Scene* scene = object().scene();
    engine().load_scene_async(scene ? scene->build_index() : -1);
    show_interstitial(engine());
}

void GameplayScript::MainMenuButton() {
    isGamePaused = false;
    play_click();
    engine().clock().set_time_scale(1.0);
    set_shown(pausedialouge, false);
    engine().audio().set_listener_volume(1.0f);
    engine().load_scene_async("MainMenu");
    show_interstitial(engine());
}

void GameplayScript::NextButton() {
    engine().clock().set_time_scale(1.0);
    play_click();
    set_shown(loadingPanel, true);
    Prefs& prefs = engine().prefs();
    const int next = prefs.get_int("level", 0) + 1;
    // An absent "level" counts as 0, so the next is 1. The number is stored before the load, even
    // past kLevelCount, where the menu loads with the loading panel left up.
    prefs.set_int("level", next);
    if (next > kLevelCount) {
        engine().load_scene_async("MainMenu");
        return;
    }
    const std::string name = level_scene_name(next);
    engine().load_scene(name);
    // A level missing from the build is logged by the engine and nothing loads: take the
    // loading panel away again so the dialog stays usable.
    if (engine().build_index_of(name) < 0) set_shown(loadingPanel, false);
}

void GameplayScript::RateUsButton(std::string address) {
    play_click();
    engine().host().open_url(address);
    engine().prefs().set_int("RateUs", 1);
    set_shown(rateUSDialogue, false);
}

namespace {
// The order must follow the declaration of ControlOptionObjects: its fields share one type, so two
// swapped entries would compile and switch the wrong objects.
ControlOptionObjects options_of(const GameplayScript& g) {
    return {g.buttonsTick, g.steeringTick, g.TiltTick, g.Steering, g.LeftButton, g.RightButton};
}
}  // namespace

void GameplayScript::ButtonsOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::buttons); }
void GameplayScript::SteeringOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::steering_wheel); }
void GameplayScript::TiltOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::tilt); }

// Nitro also pushes the race input to 1, and NitroButtonClickedUp() takes back all three effects,
// so the two belong on the same button's press and release. Each part is looked up separately, and
// a missing one does not stop the others.
void GameplayScript::NitroButtonClickedDown() {
    if (auto* input = engine().find_object_of_type<VehicleInput>()) input->SetRaceInput(1.0f);
    if (auto* nitro = engine().find_object_of_type<VehicleNitro>()) nitro->NitroButtonClickedDown1();
    if (AudioSource* sound = nitrobuttonsound.get()) sound->play();
}

void GameplayScript::NitroButtonClickedUp() {
    if (auto* input = engine().find_object_of_type<VehicleInput>()) input->SetRaceInput(0.0f);
    if (auto* nitro = engine().find_object_of_type<VehicleNitro>()) nitro->NitroButtonClickedUp1();
    if (AudioSource* sound = nitrobuttonsound.get()) sound->stop();
}

}  // namespace kerb
