/*
 * Holds the table that turns a route point's object into the step that handles it.
 */
#include "game/autopilot/objective_step.hpp"

#include "game/autopilot/on_foot_steps.hpp"
#include "game/autopilot/parking_bay_step.hpp"
#include "game/autopilot/route_steps.hpp"

namespace kerb {

// Order decides when an object fits several kinds, as the first match wins. The table is static,
// so the returned span stays valid.
std::span<const ObjectiveKind> objective_kinds() {
    static constexpr ObjectiveKind kinds[] = {
        {"parking bay", &make_parking_bay_step},
        {"checkpoint", &make_checkpoint_step},
        {"stunt finish", &make_stunt_finish_step},
        {"leaving the bus", &make_leave_bus_step},
        {"walk", &make_walk_step},
        {"boarding", &make_board_step},
        {"fine post", &make_fine_post_step},
        {"key hand-over", &make_hand_over_step},
        {"hotel entrance bay", &make_entrance_bay_step},
        {"traffic car", &make_traffic_car_step},
    };
    return kinds;
}

}  // namespace kerb
