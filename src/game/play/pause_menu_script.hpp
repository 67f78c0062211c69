#pragma once
// The stand-alone pause menu: pauses the world through the time scale alone, carries the
// control-scheme options, and restarts or leaves the level at once.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class PauseMenuScript : public Behaviour {
public:
    Ref<GameObject> PauseDialog;
    Ref<GameObject> buttonsTick, steeringTick, TiltTick;
    Ref<GameObject> Steering, LeftButton, RightButton;

    /// Shows the tick of the stored scheme.
    void start() override;

    /// Shows the dialog and stops the clock.
    void ShowPauseDailog();
    /// Hides the dialog and runs the clock.
    void HidePauseDialog();
    /// Click, silence, dialog.
    void PauseButtonClicked();
    /// Clock and sound back, click, dialog hidden; no advert.
    void ResumeButtonClicked();
    /// Advert, then the level reloaded at once.
    void RestartButtonClicked();
    /// Advert, then "MainMenu" at once.
    void HomeButtonClicked();

    /// The control-scheme options, as on the level controller.
    void ButtonsOptionClicked();
    void SteeringOptionClicked();
    void TiltOptionClicked();
};

}  // namespace kerb
