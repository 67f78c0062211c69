/*
 * Loads a scene as soon as its object is enabled: the level whose number is stored under levelKey,
 * or else sceneName.
 */
#include "game/garage/garage_exit.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "game/play/scene_exits.hpp"

namespace kerb {

void GarageExit::on_enable() {
    if (!levelKey.empty()) {
        // An unset preference reads as 1, so the first level is loaded.
        const int level = engine().prefs().get_int(levelKey, 1);
        if (level >= 1 && level <= kLevelCount) {
            engine().load_scene(level_scene_name(level));
            return;
        }
        engine().log().write(fmt::format("GarageExit: \"{}\" holds {}, which is no level; going to {}", levelKey, level, sceneName));
    }
    engine().load_scene(sceneName);
}

}  // namespace kerb
