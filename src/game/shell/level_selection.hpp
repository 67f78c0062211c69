#pragma once
// The level grid: fifteen buttons with lock icons, the lock panel for a locked pick, the
// background load of the picked level behind the loading bar, and the way back.

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;

class LevelSelection : public Behaviour {
public:
    struct Statics {
        /// Declared shared selection; nothing reads or writes it.
        int selectedLevel = 0;
    };
    static int& selected_level(Engine& engine);

    /// The level buttons in level order (element 0 is level 1); each one's second child is
    /// its lock icon.
    std::vector<Ref<Button>> levelButton;
    Ref<Slider> loadingbar;
    Ref<Text> loadingPercentageText;
    /// The level picked last (1 when the screen opens).
    int levelNum = 1;
    /// The highest open level, from "UnlockedLevel".
    int unlockLevelNum = 0;
    Ref<GameObject> lockLevelPanel;
    /// The screen's own panel (scene data; nothing reads it).
    Ref<GameObject> levelSelectionPanel;
    /// The panel Back returns to.
    Ref<GameObject> previousPanel;
    /// The loading overlay with the bar and its label.
    Ref<GameObject> loading;
    /// Seconds of game time the switch back takes.
    float timeToLoad = 0.0f;

    /// Opens level 1 on a first visit, reads the open range and hides the open levels' locks.
    void on_enable() override;

    /// Picks the level whose number `levelName` holds in decimal.
    void LoadLevel(std::string levelName);
    /// Picks `levelNum`: records it in "level", shows the lock panel for a locked level, else
    /// loads it.
    void Selectlevel();
    /// Clicks; the lock panel for a locked pick, else the overlay and the level's load.
    void NextButtonFunction();
    /// Clicks and hides the lock panel.
    void OkButtonClick();
    /// Clicks, shows the overlay and switches back to `previousPanel`.
    void BackButton();
    /// Switches to `panel` without the overlay and without sound.
    void DoLoadingAnimation(GameObject* panel);
    /// Clicks and opens one more level at once (its lock shows until the screen reopens).
    void Unlocklevelbutton();
    /// Clicks and hands `url` to the platform, unchecked.
    void OpenURL(std::string url);
    /// Hides the lock icons of the first `num` level buttons.
    void unlockLevels(int num);
    /// The timed panel switch to `objectToActivate`.
    void WaitForLoading(GameObject* objectToActivate);
    /// Loads "Level" + `levelNum` in the background behind the bar; a level that cannot be
    /// loaded hides the overlay again.
    void Wait();
};

}  // namespace kerb
