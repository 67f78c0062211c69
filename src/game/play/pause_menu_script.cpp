/*
 * Freezes and resumes the level through two engine-wide settings, the clock's time scale and the
 * listener volume. The show and hide methods touch the clock alone, so each button handler sets
 * the volume itself. Resume, restart and home put both settings back to 1.
 */
#include "game/play/pause_menu_script.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/button_click.hpp"
#include "game/play/control_options.hpp"
#include "game/play/scene_exits.hpp"

namespace kerb {

namespace {
// Filled by position: ticks first, then Steering ahead of the left and right buttons, which must
// match the member order of ControlOptionObjects.
ControlOptionObjects options_of(const PauseMenuScript& p) {
    return {p.buttonsTick, p.steeringTick, p.TiltTick, p.Steering, p.LeftButton, p.RightButton};
}
}  // namespace

void PauseMenuScript::start() { show_scheme_tick(options_of(*this), stored_control_scheme(engine())); }

void PauseMenuScript::ShowPauseDailog() {
    set_shown(PauseDialog, true);
    engine().clock().set_time_scale(0.0);
}

void PauseMenuScript::HidePauseDialog() {
    set_shown(PauseDialog, false);
    engine().clock().set_time_scale(1.0);
}

void PauseMenuScript::PauseButtonClicked() {
    play_button_click(engine());
    engine().audio().set_listener_volume(0.0f);
    ShowPauseDailog();
}

// Volume returns before the click is played, so the click is not started against a muted listener.
void PauseMenuScript::ResumeButtonClicked() {
    engine().clock().set_time_scale(1.0);
    engine().audio().set_listener_volume(1.0f);
    play_button_click(engine());
    HidePauseDialog();
}

// Clock and volume belong to the engine, not to this menu, so both are restored before the scene
// is reloaded.
void PauseMenuScript::RestartButtonClicked() {
    show_interstitial(engine());
    engine().audio().set_listener_volume(1.0f);
    play_button_click(engine());
    engine().clock().set_time_scale(1.0);
    reload_current_scene(*this);
}

void PauseMenuScript::HomeButtonClicked() {
    show_interstitial(engine());
    engine().audio().set_listener_volume(1.0f);
    play_button_click(engine());
    engine().clock().set_time_scale(1.0);
    engine().load_scene("MainMenu");
}

void PauseMenuScript::ButtonsOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::buttons); }
void PauseMenuScript::SteeringOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::steering_wheel); }
void PauseMenuScript::TiltOptionClicked() { choose_control_scheme(engine(), options_of(*this), ControlScheme::tilt); }

}  // namespace kerb
