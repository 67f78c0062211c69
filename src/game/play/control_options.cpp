/*
 * Applies a chosen control scheme at once and stores its number, which
 * GameplayScript::ShowGameButtons reads back whenever it shows the driving controls again.
 */
#include "game/play/control_options.hpp"

#include "engine/engine.hpp"
#include "game/button_click.hpp"
#include "game/play/vehicle_input.hpp"

namespace kerb {

int stored_control_scheme(Engine& engine) { return engine.prefs().get_int("Controls", 2); }

void show_scheme_tick(const ControlOptionObjects& o, int scheme) {
    if (scheme < 1 || scheme > 3) return;
    set_shown(o.steeringTick, scheme == 1);
    set_shown(o.buttonsTick, scheme == 2);
    set_shown(o.TiltTick, scheme == 3);
}

void choose_control_scheme(Engine& engine, const ControlOptionObjects& o, ControlScheme scheme) {
    play_button_click(engine);
    const int value = static_cast<int>(scheme);
    show_scheme_tick(o, value);
    // Tilt matches none of these tests, so it hides the wheel and both buttons.
    set_shown(o.Steering, scheme == ControlScheme::steering_wheel);
    set_shown(o.LeftButton, scheme == ControlScheme::buttons);
    set_shown(o.RightButton, scheme == ControlScheme::buttons);
    engine.prefs().set_int("Controls", value);
    // Switching tilt on needs a VehicleInput in the scene; without one the scheme is still stored,
    // and ShowGameButtons tries again later. Switching it off needs only the engine.
    if (scheme == ControlScheme::tilt) {
        if (auto* input = engine.find_object_of_type<VehicleInput>()) input->SetTilt();
    } else {
        VehicleInput::set_istilt(engine, false);
    }
}

}  // namespace kerb
