/*
 * Leaves a completed level for the next one or the menu, setting the engine's time scale to 1
 * before the load.
 */
#include "game/play/game_complete_script.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/button_click.hpp"
#include "game/play/scene_exits.hpp"

namespace kerb {

void GameCompleteScript::NextButtonClicked() {
    play_button_click(engine());
    show_interstitial(engine());
    engine().clock().set_time_scale(1.0);
    Prefs& prefs = engine().prefs();
    // An absent key counts as level 1, so the first press leads to level 2. The number is stored
    // even when it passes kLevelCount and the menu loads instead.
    const int next = prefs.get_int("CurrentLevel", 1) + 1;
    prefs.set_int("CurrentLevel", next);
    engine().load_scene(next > kLevelCount ? std::string("MainMenu") : level_scene_name(next));
}

void GameCompleteScript::HomeButtonClicked() {
    show_interstitial(engine());
    play_button_click(engine());
    engine().clock().set_time_scale(1.0);
    engine().load_scene("MainMenu");
}

}  // namespace kerb
