#pragma once
// The main menu: Play, the exit dialog (also on the back key), the privacy options and the
// outside links, and the timed panel switch to the next panel.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;

class MainMenuScript : public Behaviour {
public:
    struct Statics {
        /// The main menu created last.
        Ref<MainMenuScript> instance;
    };
    /// The main menu created last, or nullptr once it is gone.
    static MainMenuScript* instance(Engine& engine);

    /// The menu's own panel (scene data; nothing reads it).
    Ref<GameObject> MainMenuPanel;
    /// The panel Play opens.
    Ref<GameObject> nextPanel;
    /// The loading overlay, hidden when a panel switch ends.
    Ref<GameObject> loading;
    Ref<GameObject> exitDialogue;
    Ref<Slider> loadingbar;
    Ref<Text> loadingPercentageText;
    /// Seconds of game time a panel switch takes.
    float timeToLoad = 0.0f;

    /// Becomes the instance.
    void awake() override;
    /// Asks for the banner at the top right; the game clock runs.
    void start() override;
    /// The back key (Escape): held down, it runs Exitbtn every frame.
    void update() override;

    /// Shows an interstitial (when one is ready), clicks, switches to `nextPanel`.
    void PlayButton();
    /// Switches to `panel` with no sound and no ad.
    void DoLoadingAnimation(GameObject* panel);
    /// Clicks and shows the exit dialog.
    void Exitbtn();
    /// Clicks, saves the progress and quits the game.
    void YesButton();
    /// Clicks and hides the exit dialog.
    void NoButton();
    /// Opens the privacy consent dialog of the ad service; no sound.
    void OpenPrivacyPolicy();
    /// Clicks and hands `url` to the platform, unchecked.
    void OpenURL(std::string url);
    /// The timed panel switch to `objectToActivate`.
    void WaitForLoading(GameObject* objectToActivate);
};

}  // namespace kerb
