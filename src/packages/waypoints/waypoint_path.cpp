/*
 * Collects a path's points as world positions, in child order; a path without children leaves
 * `out` empty.
 */
#include "packages/waypoints/waypoint_path.hpp"

#include "engine/object.hpp"

namespace kerb {

void waypoint_positions(const GameObject& path, std::vector<Vec3>& out) {
    out.clear();
    out.reserve(path.child_count());
    for (std::size_t i = 0; i < path.child_count(); ++i) out.push_back(path.child(i)->transform().position());
}

}  // namespace kerb
