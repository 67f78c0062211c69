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

    void start() override;

    void ShowPauseDailog();
    void HidePauseDialog();
    void PauseButtonClicked();
    void ResumeButtonClicked();
    void RestartButtonClicked();
    void HomeButtonClicked();

    void ButtonsOptionClicked();
    void SteeringOptionClicked();
    void TiltOptionClicked();
};

}  // namespace kerb
