/*
 * Passes the player's mode and environment to later scenes: the mode as a stored preference, the
 * environment through a value shared by the engine. Both are written before the next scene is
 * requested.
 */
#include "game/shell/mode_selection_script.hpp"

#include "engine/engine.hpp"
#include "game/button_click.hpp"
#include "game/shell/splash_controller.hpp"

namespace kerb {

// The enum's number is what gets stored, time_trial as 2, so renumbering GameMode would change the
// meaning of values already saved.
void ModeSelectionScript::choose(GameMode mode) {
    engine().prefs().set_int("SelectedMode", static_cast<int>(mode));
    // The load only takes effect next frame, so the click still plays on this screen.
    engine().load_scene("LevelSelection");
    play_button_click(engine());
}

void ModeSelectionScript::FreeModeClicked() { choose(GameMode::free_mode); }
void ModeSelectionScript::TimeTrialModeClicked() { choose(GameMode::time_trial); }
void ModeSelectionScript::ArcadeModeClicked() { choose(GameMode::arcade); }

void ModeSelectionScript::backbuttonclicked() {
    play_button_click(engine());
    engine().load_scene("MainMenu");
}

void EnvironmentHandler::EnvironmentButtonClicked(int index) {
    GameConstants::enviorment_no(engine()) = index;
    engine().load_scene("BusSelection");
}

void EnvironmentHandler::BackButtonClicked() { engine().load_scene("MainMenu"); }

}  // namespace kerb
