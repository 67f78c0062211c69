#pragma once
// Scene changes shared by the level's ways out.

#include <string>

namespace kerb {

class Behaviour;
class Engine;

/// Reloads, at the start of the next frame, the scene that holds `caller`, by its build position.
void reload_current_scene(Behaviour& caller);

/// The scene name of level `n` ("Level" and the number).
std::string level_scene_name(int n);

/// The number of levels the game has; above it the level chain returns to the menu.
inline constexpr int kLevelCount = 15;

}  // namespace kerb
