#pragma once
// The route layer of a level: the way the autopilot drives it, as scene data. One object named
// "AutopilotRoute", the level file's last root, carries it. Playing the level by hand never
// reads it.

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

/// Points to drive through in order, with a speed for each and, where the level asks for
/// something there, the objective to fulfil (a stop bay, the final bay). The three lists run
/// in step: entry i of `speeds` and of `objectives` belongs to point i.
class AutopilotRoute : public Component {
public:
    /// The button that confirms the level's objective panel and starts the clock.
    Ref<GameObject> startButton;
    /// World positions, metres; only x and z are steered for.
    std::vector<Vec3> waypoints;
    /// Speed towards each point, metres per second (above 0).
    std::vector<float> speeds;
    /// The objective at each point, or null for a point that is only driven through.
    std::vector<Ref<GameObject>> objectives;

    /// Empty when the lists can be driven; otherwise what is wrong, naming the point (from 1).
    /// Objectives that are gone by now are not its concern (a stop bay goes once done).
    std::string problem() const;
};

}  // namespace kerb
