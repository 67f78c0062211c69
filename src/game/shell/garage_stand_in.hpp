#pragma once
// Until the bus garage comes: its panel and scene lead on without choosing a bus. Next and
// Back switch panels the way the garage will, through the timed panel switch behind the
// loading overlay; in the garage scene Next starts the level picked in the scrolling list.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class GarageStandIn : public Behaviour {
public:
    /// The main menu panel (Back) and the level panel (Next).
    Ref<GameObject> mainMenu;
    Ref<GameObject> levelSelection;
    /// The loading overlay with its bar and label.
    Ref<GameObject> loadingPanel;
    Ref<Slider> loadingBar;
    Ref<Text> loadingPercentageText;
    /// Seconds of game time a switch takes.
    float timeToLoad = 0.0f;

    /// Switch to the level panel / the main menu panel, the bar reset and its label cleared first.
    void NextButton();
    void BackButton();
    /// Loads the level "CurrentLevel" names (default 1) at once.
    void PlayCurrentLevel();

private:
    void switch_to(const Ref<GameObject>& panel);
};

}  // namespace kerb
