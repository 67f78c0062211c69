/*
 * Sets up the game layer on an engine: the packages first, then one registration call per game
 * folder, and last the sounds. The registration calls all fill the one registry owned by the
 * engine, so a new folder's types need their own call in this list.
 */
#include "game/install.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_types.hpp"
#include "game/autopilot/autopilot_types.hpp"
#include "game/garage/garage_types.hpp"
#include "game/objectives/objective_types.hpp"
#include "game/onfoot/onfoot_types.hpp"
#include "game/play/play_types.hpp"
#include "game/play/sound_cues.hpp"
#include "game/vehicle/nitro_sound.hpp"
#include "game/vehicle/vehicle_types.hpp"
#include "game/route/route_types.hpp"
#include "game/traffic/traffic_types.hpp"
#include "game/valet/valet_types.hpp"
#include "game/shell/shell_types.hpp"
#include "game/sound/sound_library.hpp"
#include "game/sound/sound_types.hpp"
#include "packages/install.hpp"

namespace kerb {

void install_game(Engine& engine) {
    install_packages(engine);
    TypeRegistry& r = engine.registry();
    // One call per folder, each registering its own types.
    register_play_types(r);
    register_objective_types(r);
    register_ads_types(r);
    register_autopilot_types(r);
    register_vehicle_extras_types(r);
    register_route_types(r);
    register_garage_types(r);
    register_onfoot_game_types(r);
    register_traffic_types(r);
    register_valet_types(r);
    register_shell_types(r);
    register_sound_types(r);
    // These three calls fill the engine's audio instead of the type registry, which is why they
    // take a different argument from the calls above.
    add_sound_cues(engine.audio());
    add_game_sounds(engine.audio());
    add_nitro_sound(engine.audio());
}

}  // namespace kerb
