/*
 * Stores the picked level in the preferences and moves on by scene name, so the choice outlives
 * this scene.
 */
#include "game/shell/level_selection_script_scroll.hpp"

#include "engine/engine.hpp"
#include "game/button_click.hpp"

namespace kerb {

void LevelSelectionScriptScroll::start() { engine().clock().set_time_scale(1.0); }

void LevelSelectionScriptScroll::LevelButtonClicked(int index) {
    play_button_click(engine());
    // The index counts from 0 and the stored level from 1: the first button stores 1, the default
    // GarageStandIn uses for this key.
    engine().prefs().set_int("CurrentLevel", index + 1);
    if (GameObject* loading = engine().find("Loading"))
        if (auto* picture = loading->get_component<Image>()) picture->set_enabled(true);
    engine().load_scene("Environment Selection");
}

void LevelSelectionScriptScroll::BackButtonClicked() {
    play_button_click(engine());
    engine().load_scene("MainMenu");
}

}  // namespace kerb
