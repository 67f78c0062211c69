/*
 * Builds a small playable level from code and gives tests a fixture to load it, step it and look
 * inside it. LevelTest registers build_test_level as the builder of both level scenes; load()
 * builds one, runs a frame and has find_objects() fill LevelObjects with raw pointers into that
 * scene. The builder and find_objects() are tied only by object names and parent paths, so a
 * rename or move in one must be made in the other. A test loads first, usually calls begin() to
 * leave the briefing, then steps frames and reads the pointers, which must not be kept across
 * another load.
 */
#pragma once
// A level scene built in code: the level controller with its panels and dialogs, the sound cue
// service, the "buttonclick" object, the driving controls, the pause menu and the result
// dialogs, and a camera carrying the follow camera. No buses: tests that drive add their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/play/audio_script.hpp"
#include "game/play/bus_camera.hpp"
#include "game/play/game_complete_script.hpp"
#include "game/play/game_fail_script.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/objective_dialog_script.hpp"
#include "game/play/pause_menu_script.hpp"
#include "game/play/sound_cues.hpp"
#include "game/play/vehicle_input.hpp"
#include "../support/frame.hpp"

namespace kerb::test {

/// The objects of the code-built level, found again after each load.
struct LevelObjects {
    GameplayScript* level = nullptr;
    PauseMenuScript* pause_menu = nullptr;
    ObjectiveDialogScript* objective_dialog = nullptr;
    GameCompleteScript* complete_script = nullptr;
    GameFailScript* fail_script = nullptr;
    AudioScript* cues = nullptr;
    // The source on the same object as `cues`; cue_voices() counts only voices played through it.
    AudioSource* cue_source = nullptr;
    AudioSource* click_source = nullptr;
    BusCamera* camera = nullptr;
    VehicleInput* input = nullptr;
    GameObject* followed = nullptr;
    GameObject* objective_panel = nullptr;
    GameObject* objective_dialog_object = nullptr;
    GameObject* complete_dialog = nullptr;
    GameObject* fail_dialog = nullptr;
    // Wired to GameplayScript, while menu_pause_dialog is wired to PauseMenuScript; being separate
    // objects, they show which of the two scripts opened its dialog.
    GameObject* pause_dialog = nullptr;
    GameObject* menu_pause_dialog = nullptr;
    GameObject* rate_dialog = nullptr;
    GameObject* loading_panel = nullptr;
    Text* timer = nullptr;
    Text* reward = nullptr;
    /// Left, right, wheel, then the pedals.
    std::vector<GameObject*> buttons;
    // The level controller's option panel, then the pause menu's.
    GameObject *level_buttons_tick, *level_steering_tick, *level_tilt_tick;
    // These share their names with the level controller's ticks and differ only by parent,
    // "MenuOptions" instead of "Options", so they must be looked up by path.
    GameObject *menu_buttons_tick, *menu_steering_tick, *menu_tilt_tick;
};

/// Starting time of the code-built level, seconds.
inline constexpr float kLevelStartTime = 90.0f;

// With no parent the object becomes a root of the scene. The active flag is set before the caller
// adds components, so a dialog made with `active` false receives its scripts while already
// inactive.
inline GameObject& make(Engine& e, const std::string& name, GameObject* parent = nullptr, bool active = true) {
    GameObject& o = e.create_object(name, parent);
    o.set_active(active);
    return o;
}

/// Builds the level's objects into the scene being built.
inline bool build_test_level(Engine& e, Scene&, std::string&) {
    // The objects come first and the scripts after them, because the scripts' fields are
    // references to objects that must already exist.
    GameObject& manager = make(e, "LevelManager");
    GameObject& canvas = make(e, "Canvas");
    canvas.add_component<Canvas>();
    GameObject& hud = make(e, "HUD", &canvas);
    Text& timer = make(e, "Timer", &hud).add_component<Text>();
    std::vector<Ref<GameObject>> buttons;
    // The order matters: below, indices 0, 1 and 2 are handed out as left, right and wheel, and
    // find_objects() lists the same names in the same order. The pedals, at 3 and 4, are reached
    // only through GameButtons.
    for (const char* n : {"Left", "Right", "Wheel", "Accelerate", "Brake"}) buttons.push_back(ref(&make(e, n, &hud)));
    GameObject& objective = make(e, "ObjectivePanel", &canvas);
    GameObject& dialog = make(e, "ObjectiveDialog", &canvas, false);
    GameObject& complete = make(e, "LevelComplete", &canvas, false);
    Text& reward = make(e, "Reward", &complete).add_component<Text>();
    GameObject& fail = make(e, "LevelFailed", &canvas, false);
    GameObject& pause = make(e, "PauseDialog", &canvas, false);
    GameObject& menu_pause = make(e, "MenuPauseDialog", &canvas, false);
    GameObject& rate = make(e, "RateUs", &canvas, false);
    GameObject& loading = make(e, "Loading", &canvas, false);
    GameObject& options = make(e, "Options", &canvas);
    GameObject& menu_options = make(e, "MenuOptions", &canvas);
    // Ticks start hidden, so one that is active later was switched on by a script.
    auto tick = [&](GameObject& panel, const char* n) { return ref(&make(e, n, &panel, false)); };

    GameplayScript& g = manager.add_component<GameplayScript>();
    g.levelTime = kLevelStartTime;
    g.GameButtons = buttons;
    g.timeRemainingText = ref(&timer);
    g.objectivePanel = ref(&objective);
    g.GameCompleteDialog = ref(&complete);
    g.GameFailDialog = ref(&fail);
    g.pausedialouge = ref(&pause);
    g.rateUSDialogue = ref(&rate);
    g.RewardText = ref(&reward);
    g.loadingPanel = ref(&loading);
    g.buttonsTick = tick(options, "ButtonsTick");
    g.steeringTick = tick(options, "SteeringTick");
    g.TiltTick = tick(options, "TiltTick");
    g.LeftButton = buttons[0];
    g.RightButton = buttons[1];
    g.Steering = buttons[2];

    PauseMenuScript& p = manager.add_component<PauseMenuScript>();
    p.PauseDialog = ref(&menu_pause);
    p.buttonsTick = tick(menu_options, "ButtonsTick");
    p.steeringTick = tick(menu_options, "SteeringTick");
    p.TiltTick = tick(menu_options, "TiltTick");
    // The same three HUD objects the level controller holds, so a change of controls made through
    // either script shows on the same buttons.
    p.LeftButton = buttons[0];
    p.RightButton = buttons[1];
    p.Steering = buttons[2];

    dialog.add_component<ObjectiveDialogScript>().ObjectiveDialog = ref(&dialog);
    complete.add_component<GameCompleteScript>();
    fail.add_component<GameFailScript>();

    GameObject& audio = make(e, "Audio");
    audio.add_component<AudioSource>();
    AudioScript& cues = audio.add_component<AudioScript>();
    cues.clickClip = e.audio().clip(kClickClip);
    cues.settingsClickClip = e.audio().clip(kSettingsClickClip);
    cues.levelCompleteClip = e.audio().clip(kLevelCompleteClip);
    cues.levelFailedClip = e.audio().clip(kLevelFailedClip);

    // Carries the same clip as the cue service's click but on its own source, which is why a check
    // for a click must say which source it means.
    make(e, "buttonclick").add_component<AudioSource>().clip = e.audio().clip(kClickClip);

    make(e, "InputController").add_component<VehicleInput>();

    GameObject& followed = make(e, "Followed");
    GameObject& rig = make(e, "CameraRig");
    rig.add_component<BusCamera>().target = ref(&followed);
    // The level controller refers to the rig object, not to the BusCamera on it.
    g.cam = ref(&rig);
    return true;
}

/// A fresh engine with the game installed, the build list {"MainMenu", "Level1", "Level2"}
/// (the menu an empty scene) and the code-built level as "Level1" and "Level2".
class LevelTest : public ::testing::Test {
protected:
    Engine e;
    LevelObjects o;

    LevelTest() {
        install_game(e);
        e.set_build_scenes({"MainMenu", "Level1", "Level2"});
        e.register_scene("MainMenu", [](Engine&, Scene&, std::string&) { return true; });
        // Both names share one builder, so after moving from one level to the other only the scene
        // name tells them apart.
        e.register_scene("Level1", build_test_level);
        e.register_scene("Level2", build_test_level);
    }

    /// Loads a level now and runs its first frame (the briefing).
    void load(const std::string& name = "Level1") {
        // A failed ASSERT returns from this function only, not from the test: the calling test
        // goes on, with `o` as it was before the call.
        ASSERT_TRUE(e.load_scene_now(name));
        frames(1);
        find_objects();
    }

    void find_objects() {
        // Clears every pointer first, including the six ticks that have no initializer, so if the
        // manager is missing and the next check returns early, nothing still points into the
        // previous scene.
        o = {};
        GameObject* manager = e.find("LevelManager");
        ASSERT_NE(manager, nullptr);
        o.level = manager->get_component<GameplayScript>();
        o.pause_menu = manager->get_component<PauseMenuScript>();
        GameObject* canvas = e.find("Canvas");
        // Dialogs that start inactive are reached through their active parent, the canvas, rather
        // than by a search of the scene.
        o.objective_panel = canvas->child("ObjectivePanel");
        o.objective_dialog_object = canvas->child("ObjectiveDialog");
        o.objective_dialog = o.objective_dialog_object->get_component<ObjectiveDialogScript>();
        o.complete_dialog = canvas->child("LevelComplete");
        o.complete_script = o.complete_dialog->get_component<GameCompleteScript>();
        o.reward = o.complete_dialog->child("Reward")->get_component<Text>();
        o.fail_dialog = canvas->child("LevelFailed");
        o.fail_script = o.fail_dialog->get_component<GameFailScript>();
        o.pause_dialog = canvas->child("PauseDialog");
        o.menu_pause_dialog = canvas->child("MenuPauseDialog");
        o.rate_dialog = canvas->child("RateUs");
        o.loading_panel = canvas->child("Loading");
        o.timer = canvas->child("HUD/Timer")->get_component<Text>();
        o.buttons.clear();
        for (const char* n : {"Left", "Right", "Wheel", "Accelerate", "Brake"}) o.buttons.push_back(canvas->child("HUD")->child(n));
        o.level_buttons_tick = canvas->child("Options/ButtonsTick");
        o.level_steering_tick = canvas->child("Options/SteeringTick");
        o.level_tilt_tick = canvas->child("Options/TiltTick");
        o.menu_buttons_tick = canvas->child("MenuOptions/ButtonsTick");
        o.menu_steering_tick = canvas->child("MenuOptions/SteeringTick");
        o.menu_tilt_tick = canvas->child("MenuOptions/TiltTick");
        GameObject* audio = e.find("Audio");
        o.cues = audio->get_component<AudioScript>();
        o.cue_source = audio->get_component<AudioSource>();
        o.click_source = e.find("buttonclick")->get_component<AudioSource>();
        o.camera = e.find("CameraRig")->get_component<BusCamera>();
        o.followed = e.find("Followed");
        o.input = e.find("InputController")->get_component<VehicleInput>();
    }

    void frames(int n, double dt = kFrame) {
        // run_for() rounds to the nearest whole frame before calling this: a time worth 2.4 frames
        // runs 2, one worth 2.6 runs 3.
        for (int i = 0; i < n; ++i) e.frame(dt);
    }
    /// Runs frames for `seconds` of real time.
    void run_for(double seconds) { frames(static_cast<int>(seconds / kFrame + 0.5)); }

    /// Confirms the objective and runs a frame.
    void begin() {
        // Calls the button's handler directly, without a tap through the UI, so it works even if
        // something covers the panel. Needs a successful load() first.
        o.level->ObjectiveOkButton();
        frames(1);
    }

    /// One-shot voices playing on the cue service's source with `clip`.
    int cue_voices(const char* clip) {
        int n = 0;
        // Each match adds 1, so a cue played twice at once counts as 2, while the same clip on the
        // "buttonclick" source adds nothing. The clip is tested for null before its name is read.
        for (const Voice& v : e.audio().voices()) n += v.source == o.cue_source && v.one_shot && v.clip && v.clip->name == clip;
        return n;
    }
    bool click_playing() const { return o.click_source->is_playing(); }

    // Gives an empty string when no scene is active, so a comparison fails instead of
    // dereferencing null.
    std::string scene_name() { return e.active_scene() ? e.active_scene()->name() : std::string(); }
};

}  // namespace kerb::test
