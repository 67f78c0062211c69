#pragma once
// Pauses the level when the player leaves the game (the window loses the focus, the phone app
// goes to the background) while driving, as a tap on the level's own pause button would.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class BackgroundPause : public Behaviour {
public:
    /// The level's pause button: its action list is the scene's own pause handler, whichever
    /// of the level controller's or the pause menu's the scene bound (scene data).
    Ref<Button> pauseButton;

    /// Going to the background while the level runs (started, and neither paused, complete nor
    /// failed) runs the pause button's actions, shown or not: the controls are hidden while
    /// the driver is on foot, and the level should still stop. Coming back changes nothing;
    /// the player resumes from the pause dialog.
    void on_application_pause(bool paused) override;
};

}  // namespace kerb
