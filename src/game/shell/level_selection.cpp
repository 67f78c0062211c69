/*
 * Turns a level button's text into a background level load or a lock panel. Enabling copies the
 * open range from the preferences into unlockLevelNum, and later picks are compared with that
 * copy, not the stored value. A pick runs LoadLevel, Selectlevel, NextButtonFunction and Wait in
 * that order, stopping early at bad text or a locked level. Going back takes the timed panel
 * switch, which shares the bar, label and overlay with the load.
 */
#include "game/shell/level_selection.hpp"

#include <algorithm>
#include <charconv>

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "game/play/scene_exits.hpp"
#include "game/shell/click_cue.hpp"
#include "game/shell/scene_loading.hpp"

namespace kerb {

namespace {
// A button's lock icon is its second child.
constexpr std::size_t kLockIconChild = 1;
}  // namespace

int& LevelSelection::selected_level(Engine& engine) { return engine.statics<Statics>().selectedLevel; }

void LevelSelection::on_enable() {
    Prefs& prefs = engine().prefs();
    if (prefs.get_int("UnlockedLevel") == 0) {
        prefs.set_int("UnlockedLevel", 1);
        prefs.set_string("1", "1 0");
    }
    unlockLevelNum = prefs.get_int("UnlockedLevel");
    levelNum = 1;
    unlockLevels(unlockLevelNum);
}

void LevelSelection::unlockLevels(int num) {
    // Unlocklevelbutton raises the stored number without an upper limit, so it is cut to the
    // buttons present: 16 with fifteen buttons gives 15. A negative one gives 0 before the
    // unsigned cast.
    const std::size_t open = static_cast<std::size_t>(std::clamp<int>(num, 0, static_cast<int>(levelButton.size())));
    for (std::size_t i = 0; i < open; ++i)
        if (Button* b = levelButton[i].get())
            if (GameObject* lock = b->object().child(kLockIconChild)) lock->set_active(false);
}

void LevelSelection::LoadLevel(std::string levelName) {
    // The buttons' argument is scene wiring: a number that does not parse abandons the pick.
    int n = 0;
    const char* first = levelName.data();
    const char* last = first + levelName.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    // Both tests are needed: "7a" parses as 7 but stops before the end, while empty text or a
    // number too big for int sets the error code. Either way levelNum keeps its earlier value.
    if (ec != std::errc() || end != last) {
        engine().log().write("LevelSelection: '" + levelName + "' is not a level number");
        return;
    }
    levelNum = n;
    Selectlevel();
}

void LevelSelection::Selectlevel() {
    engine().prefs().set_int("level", levelNum);
    // An equal number counts as open: with 3 unlocked, level 3 loads and level 4 brings up the
    // panel.
    set_shown(lockLevelPanel, unlockLevelNum < levelNum);
    NextButtonFunction();
}

void LevelSelection::NextButtonFunction() {
    play_click_cue(engine());
    if (unlockLevelNum < levelNum) {
        set_shown(lockLevelPanel, true);
        return;
    }
    set_shown(loading, true);
    Wait();
}

void LevelSelection::OkButtonClick() {
    play_click_cue(engine());
    set_shown(lockLevelPanel, false);
}

void LevelSelection::BackButton() {
    play_click_cue(engine());
    // The timed switch only hides the overlay, so it has to be shown here.
    set_shown(loading, true);
    WaitForLoading(previousPanel.get());
}

void LevelSelection::DoLoadingAnimation(GameObject* panel) { WaitForLoading(panel); }

void LevelSelection::Unlocklevelbutton() {
    play_click_cue(engine());
    Prefs& prefs = engine().prefs();
    prefs.set_int("UnlockedLevel", prefs.get_int("UnlockedLevel") + 1);
    prefs.set_int("unlockleveladd", 1);
    // Refreshes the copy that picks are compared with, so the new level can be picked without
    // reopening the screen.
    unlockLevelNum = prefs.get_int("UnlockedLevel");
}

void LevelSelection::OpenURL(std::string url) {
    play_click_cue(engine());
    engine().host().open_url(url);
}

void LevelSelection::WaitForLoading(GameObject* objectToActivate) {
    start_coroutine(wait_for_loading(*this, {loadingbar, loadingPercentageText, timeToLoad, loading, false, "the level selection"}, ref(objectToActivate)));
}

void LevelSelection::Wait() {
    start_coroutine(load_scene_with_bar(engine(), level_scene_name(levelNum), loadingbar, loadingPercentageText, loading));
}

}  // namespace kerb
