/*
 * Reloads the caller's scene by build index, or passes -1 without one, and builds level scene
 * names.
 */
#include "game/play/scene_exits.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace kerb {

void reload_current_scene(Behaviour& caller) {
    const Scene* scene = caller.object().scene();
    caller.engine().load_scene(scene ? scene->build_index() : -1);
}

std::string level_scene_name(int n) { return fmt::format("Level{}", n); }

}  // namespace kerb
