#include "game/install.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_types.hpp"
#include "game/autopilot/autopilot_types.hpp"
#include "game/objectives/objective_types.hpp"
#include "game/play/play_types.hpp"
#include "game/play/sound_cues.hpp"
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
    register_sound_types(r);
    add_sound_cues(engine.audio());
    add_game_sounds(engine.audio());
}

}  // namespace kerb
