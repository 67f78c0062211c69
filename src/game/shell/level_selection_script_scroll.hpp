#pragma once
// The scrolling level list of the scene flow: no locks; a pick records the level and opens
// the environment screen.

#include "engine/component.hpp"

namespace kerb {

class LevelSelectionScriptScroll : public Behaviour {
public:
    /// The game clock runs.
    void start() override;
    /// Clicks, records level `index` + 1 in "CurrentLevel", shows the "Loading" picture and
    /// loads "Environment Selection".
    void LevelButtonClicked(int index);
    /// Clicks and loads "MainMenu".
    void BackButtonClicked();
};

}  // namespace kerb
