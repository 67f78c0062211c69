/*
 * Leaves a failed level by reloading its scene or loading the menu. Both ways set the engine's
 * time scale to 1 first, and neither changes a stored level number.
 */
#include "game/play/game_fail_script.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/button_click.hpp"
#include "game/play/scene_exits.hpp"

namespace kerb {

void GameFailScript::RestartButtonClicked() {
    show_interstitial(engine());
    engine().clock().set_time_scale(1.0);
    play_button_click(engine());
    reload_current_scene(*this);
}

void GameFailScript::HomeButtonClicked() {
    show_interstitial(engine());
    play_button_click(engine());
    engine().clock().set_time_scale(1.0);
    engine().load_scene("MainMenu");
}

}  // namespace kerb
