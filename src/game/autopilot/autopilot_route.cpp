/*
 * Checks a route's lists before the autopilot binds to it, returning the first problem found or an
 * empty string.
 */
#include "game/autopilot/autopilot_route.hpp"

#include <fmt/format.h>

namespace kerb {

std::string AutopilotRoute::problem() const {
    if (waypoints.empty()) return "it has no waypoints";
    if (speeds.size() != waypoints.size())
        return fmt::format("it has {} waypoints but {} speeds", waypoints.size(), speeds.size());
    // Only the length is checked, as null objectives are allowed.
    if (objectives.size() != waypoints.size())
        return fmt::format("it has {} waypoints but {} objectives (null for a point only driven through)", waypoints.size(),
                           objectives.size());
    for (std::size_t i = 0; i < speeds.size(); ++i)
        // Written so that NaN fails too.
        if (!(speeds[i] > 0.0f)) return fmt::format("point {}: speed {} is not above 0", i + 1, speeds[i]);
    // Without this button the autopilot could not tap its way past the briefing.
    if (!startButton) return "it names no startButton";
    return {};
}

}  // namespace kerb
