/*
 * Registers the route component's four public fields by name, so that the registry can reach them;
 * `problem` is left out, being no data.
 */
#include "game/autopilot/autopilot_types.hpp"

#include "engine/registry.hpp"
#include "game/autopilot/autopilot_route.hpp"

namespace kerb {

void register_autopilot_types(TypeRegistry& r) {
    r.add<AutopilotRoute, Component>("AutopilotRoute")
        .field("startButton", &AutopilotRoute::startButton)
        .field("waypoints", &AutopilotRoute::waypoints)
        .field("speeds", &AutopilotRoute::speeds)
        .field("objectives", &AutopilotRoute::objectives);
}

}  // namespace kerb
