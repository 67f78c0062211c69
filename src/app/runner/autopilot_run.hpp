#pragma once
// A headless run driven by the game's autopilot instead of a script.

#include <functional>
#include <iosfwd>

namespace kerb {

class Engine;

/// Plays the loaded level with the autopilot, one `frame` at a time, until it is won or lost,
/// and writes the autopilot's one-line report to `err`. Returns the exit code: 0 won; 1 lost
/// (the level failed, the autopilot was stuck or timed out, the game quit); 2 when the scene
/// has no route the autopilot can drive.
int run_autopilot(Engine& engine, const std::function<void()>& frame, std::ostream& err);

}  // namespace kerb
