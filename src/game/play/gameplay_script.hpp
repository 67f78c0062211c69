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

    void awake() override;
    void start() override;
    void update() override;

    void ObjectiveOkButton();
    void LevelCompleted();
    void LevelFailed();
    void ShowGameButtons();
    void HideGameButtons();

    void PauseButton();
    void ResumeButton();
    void RestartButton();
    void MainMenuButton();
    void NextButton();
    void RateUsButton(std::string address);

    void ButtonsOptionClicked();
    void SteeringOptionClicked();
    void TiltOptionClicked();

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
