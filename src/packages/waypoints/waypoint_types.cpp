/*
 * Ties the names of the waypoint types to their members, so the registry can set fields and run
 * operations by name.
 */
#include "packages/waypoints/waypoint_types.hpp"

#include "engine/registry.hpp"
#include "packages/waypoints/path_mover.hpp"
#include "packages/waypoints/waypoint_path.hpp"

namespace kerb {

void register_waypoint_types(TypeRegistry& r) {
    r.add<WaypointPath>("WaypointPath").field("loop", &WaypointPath::loop);
    // Only the settings are fields; the run state, such as waiting or finished, is left out and
    // changes through the ops.
    r.add<PathMover, Behaviour>("PathMover")
        .field("path", &PathMover::path)
        .field("speed", &PathMover::speed)
        .field("loop", &PathMover::loop)
        .field("facePath", &PathMover::face_path)
        .field("keepUpright", &PathMover::keep_upright)
        .field("startIndex", &PathMover::start_index)
        .field("snapToStart", &PathMover::snap_to_start)
        .op("Pause", &PathMover::pause)
        .op("Resume", &PathMover::resume)
        .op("Restart", &PathMover::restart);
}

}  // namespace kerb
