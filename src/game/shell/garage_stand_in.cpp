#include "game/shell/garage_stand_in.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "game/play/scene_exits.hpp"
#include "game/shell/click_cue.hpp"
#include "game/shell/scene_loading.hpp"

namespace kerb {

void GarageStandIn::switch_to(const Ref<GameObject>& panel) {
    play_click_cue(engine());
    set_shown(loadingPanel, true);
    if (Slider* bar = loadingBar.get()) {
        bar->set_value(0.0f);
        // The switch writes its label only as it ends: until then it would read the last one's.
        if (Text* label = loadingPercentageText.get()) label->text.clear();
    }
    start_coroutine(wait_for_loading(*this, {loadingBar, loadingPercentageText, timeToLoad, loadingPanel}, panel));
}

void GarageStandIn::NextButton() { switch_to(levelSelection); }
void GarageStandIn::BackButton() { switch_to(mainMenu); }

void GarageStandIn::PlayCurrentLevel() {
    play_click_cue(engine());
    engine().load_scene(level_scene_name(engine().prefs().get_int("CurrentLevel", 1)));
}

}  // namespace kerb
