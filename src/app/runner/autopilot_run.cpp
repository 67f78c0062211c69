/*
 * Steps the autopilot before each frame until it stops driving, then prints its report and turns
 * its final status into an exit code; a quit request ends the loop with 1 before another frame
 * runs.
 */
#include "app/runner/autopilot_run.hpp"

#include <ostream>

#include "engine/engine.hpp"
#include "game/autopilot/autopilot.hpp"

namespace kerb {

int run_autopilot(Engine& engine, const std::function<void()>& frame, std::ostream& err) {
    Autopilot pilot(engine);
    while (pilot.step() == AutopilotStatus::driving) {
        if (engine.host().quit_requested()) {
            err << "kerbside: autopilot: the game quit before the level was won\n";
            return 1;
        }
        frame();
    }
    err << "kerbside: autopilot: " << pilot.report() << '\n';
    switch (pilot.status()) {
        case AutopilotStatus::won: return 0;
        case AutopilotStatus::no_route: return 2;
        default: return 1;
    }
}

}  // namespace kerb
