#include "game/autopilot/objective_step.hpp"

#include "game/autopilot/parking_bay_step.hpp"
#include "game/autopilot/route_steps.hpp"

namespace kerb {

std::span<const ObjectiveKind> objective_kinds() {
    static constexpr ObjectiveKind kinds[] = {
        {"parking bay", &make_parking_bay_step},
        {"checkpoint", &make_checkpoint_step},
        {"stunt finish", &make_stunt_finish_step},
    };
    return kinds;
}

}  // namespace kerb
