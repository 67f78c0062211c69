/*
 * Plays a click through a scene object looked up by name on every call.
 */
#include "game/button_click.hpp"

#include "engine/engine.hpp"

namespace kerb {

void play_button_click(Engine& engine) {
    GameObject* o = engine.find("buttonclick");
    if (!o) return;
    if (auto* source = o->get_component<AudioSource>()) source->play();
}

}  // namespace kerb
