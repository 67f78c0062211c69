#pragma once
// The game layer's entry point.

namespace kerb {

class Engine;

/// Installs the packages (and physics), registers every game type and adds the game's sound
/// cues. Call once, before any scene is built.
void install_game(Engine& engine);

}  // namespace kerb
