#pragma once
// The mode and environment screens of the scene flow: a mode is recorded and the level list
// opens; an environment is recorded and the garage opens.

#include "engine/component.hpp"

namespace kerb {

class Engine;

/// The game modes, as "SelectedMode" stores them.
enum class GameMode { free_mode = 1, time_trial = 2, arcade = 3 };

class ModeSelectionScript : public Behaviour {
public:
    /// Each records its mode in "SelectedMode", loads "LevelSelection", then clicks.
    void FreeModeClicked();
    void TimeTrialModeClicked();
    void ArcadeModeClicked();
    /// Clicks, then loads "MainMenu".
    void backbuttonclicked();

private:
    void choose(GameMode mode);
};

class EnvironmentHandler : public Behaviour {
public:
    /// Records `index` as the environment and loads "BusSelection"; no sound.
    void EnvironmentButtonClicked(int index);
    /// Loads "MainMenu"; no sound.
    void BackButtonClicked();
};

}  // namespace kerb
