/*
 * Turns a move to the background into a press of the pause button, provided that button is
 * interactable and the level is in play.
 */
#include "game/play/background_pause.hpp"

#include "engine/engine.hpp"
#include "game/play/gameplay_script.hpp"

namespace kerb {

void BackgroundPause::on_application_pause(bool paused) {
    if (!paused || !pauseButton || !pauseButton->interactable) return;
    const GameplayScript* level = GameplayScript::instance(engine());
    if (!level || !level->isGameStarted || level->isGamePaused || level->isGameComplete || level->isGameFailed) return;
    engine().run_actions(pauseButton->on_click);
}

}  // namespace kerb
