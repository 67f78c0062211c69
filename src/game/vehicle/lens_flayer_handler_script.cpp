/*
 * Flashes the two lamps from a single endless coroutine, so their turns cannot overlap.
 */
#include "game/vehicle/lens_flayer_handler_script.hpp"

#include "engine/lens_flare.hpp"

namespace kerb {

namespace {
void light(const Ref<LensFlare>& lamp, bool on) {
    // An unset lamp is skipped but its waits still run, so the other keeps its rhythm.
    if (LensFlare* f = lamp.get()) f->set_enabled(on);
}
}  // namespace

void LensFlayerHandlerScript::start() { start_coroutine(flash_in_turn()); }

Task LensFlayerHandlerScript::flash_in_turn() {
    for (;;) {
        for (const Ref<LensFlare>* lamp : {&car1BL, &car1RL}) {
            light(*lamp, true);
            co_await wait_seconds(0.1);
            light(*lamp, false);
            co_await wait_seconds(0.1);
            light(*lamp, true);
            co_await wait_seconds(0.1);
            light(*lamp, false);
            // The longer gap sets one lamp's double flash apart from the next lamp's.
            co_await wait_seconds(0.2);
        }
    }
}

}  // namespace kerb
