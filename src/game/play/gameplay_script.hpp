#pragma once
// The level controller: the briefing behind the objective panel, the countdown, the level's
// two endings, the way on to the next level, its own pause dialog and the control options.

#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;

class GameplayScript : public Behaviour {
public:
    struct Statics {
        /// The controller of the running scene.
        Ref<GameplayScript> instance;
    };
    /// The running scene's controller, or nullptr.
    static GameplayScript* instance(Engine& engine);

    // Level state; all false when the scene starts.
    bool isGameStarted = false;
    bool isGamePaused = false;
    bool isGameComplete = false;
    bool isGameFailed = false;

    /// Time left, in seconds of game time; the starting value is the level's (scene data).
    float levelTime = 0.0f;
    /// Reward of this completion, 300 to 499.
    int earning = 0;

    /// The driving controls: 0 left button, 1 right button, 2 steering wheel, then any others.
    std::vector<Ref<GameObject>> GameButtons;
    Ref<Text> timeRemainingText;
    Ref<GameObject> objectivePanel;
    Ref<GameObject> GameCompleteDialog;
    Ref<GameObject> GameFailDialog;
    Ref<GameObject> pausedialouge;
    Ref<GameObject> rateUSDialogue;
    Ref<Text> RewardText;
    Ref<GameObject> loadingPanel;
    /// Carries the follow camera.
    Ref<GameObject> cam;
    Ref<AudioSource> nitrobuttonsound;
    // The option panel.
    Ref<GameObject> buttonsTick, steeringTick, TiltTick, LeftButton, RightButton, Steering;

    /// Records itself as the running scene's controller.
    void awake() override;
    /// The briefing: clock stopped, objective panel shown, controls hidden, full volume.
    void start() override;
    /// The countdown, while driving and neither paused nor complete.
    void update() override;

    /// Confirms the objective: panel hidden, clock running, controls shown.
    void ObjectiveOkButton();
    /// The level is won: cue, reward (300..499) into "Earning" and "TotalEarning", camera
    /// stopped, next level unlocked, dialog later. Ignored unless started and not paused,
    /// complete or failed.
    void LevelCompleted();
    /// The level is lost: camera stopped, cue, dialog later. Ignored as LevelCompleted is.
    void LevelFailed();
    /// Shows the driving controls laid out for the stored scheme ("Controls", default 2).
    void ShowGameButtons();
    /// Hides every driving control.
    void HideGameButtons();

    /// The controller's own pause: refused in the briefing, when complete or already paused.
    void PauseButton();
    void ResumeButton();
    /// Reloads the level in the background; no state test.
    void RestartButton();
    /// Loads "MainMenu" in the background; no state test.
    void MainMenuButton();
    /// Counts on with "level" and loads that level at once (the menu after the last).
    void NextButton();
    /// Opens the store page at `address` and never offers the rate-us dialog again.
    void RateUsButton(std::string address);

    /// The control-scheme options (buttons 2, wheel 1, tilt 3).
    void ButtonsOptionClicked();
    void SteeringOptionClicked();
    void TiltOptionClicked();

    /// The nitro button is pressed: full race input on the scene's vehicle input, the boost of
    /// the bus in play on, `nitrobuttonsound` playing.
    void NitroButtonClickedDown();
    /// The nitro button is released: race input back to 0, the boost off, the sound stopped.
    void NitroButtonClickedUp();

    /// The countdown text for `seconds` left: "m:ss" from a minute up, else "0 : s " (s unpadded,
    /// one trailing space).
    static std::string format_time_left(float seconds);

    /// The level-complete sequence: 2 s of real time, the reward revealed, the dialog.
    Task level_complete_sequence();
    /// The level-failed sequence: 0.5 s of real time, then the dialog.
    Task level_failed_sequence();

private:
    void play_click();
    void stop_following();
};

}  // namespace kerb
