#pragma once
// Waypoint paths: an object whose children, in order, are the points of the path.

#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

class GameObject;

/// Optional marker on a path object. Any object serves as a path; this one only adds the
/// path's own settings.
class WaypointPath : public Component {
public:
    /// The path is a closed round: every mover on it goes on from the last point back to the
    /// first, whatever its own `loop` says (default false).
    bool loop = false;
};

/// World positions of the points of `path`: its children in order, inactive ones included
/// (points are markers, not things that are shown). Replaces the contents of `out`.
void waypoint_positions(const GameObject& path, std::vector<Vec3>& out);

}  // namespace kerb
