#pragma once
// What the autopilot does at a route point that carries an objective, one kind of objective
// per step class. A new kind of objective is one step class and one entry of
// `objective_kinds()`.

#include <memory>
#include <span>

#include "engine/math.hpp"

namespace kerb {

class Autopilot;
class GameObject;

/// What a step asks of the driver this frame.
enum class StepAction {
    pass,  ///< drive through the point at its speed; it is done once the bus is within reach
    stop,  ///< drive to the point and come to rest on it
    hold,  ///< stand still where the bus is
    done,  ///< the objective is met: on to the next point
};

/// The autopilot's part at one objective, asked once a frame while it is the next point.
class ObjectiveStep {
public:
    virtual ~ObjectiveStep() = default;
    /// Looks at the objective as a player sees it, may tap its buttons through `pilot`, and
    /// says how to drive this frame.
    virtual StepAction update(Autopilot& pilot) = 0;
    /// The point to drive for this frame, for an objective that moves (a traffic car); the
    /// route's point is passed in and kept unless the step moves it. Asked after `update`.
    virtual void aim(Autopilot& /*pilot*/, Vec3& /*point*/) {}
};

/// One kind of objective the autopilot knows.
struct ObjectiveKind {
    /// How reports name it ("parking bay").
    const char* name;
    /// The step for `objective` when the object is of this kind, else nullptr.
    std::unique_ptr<ObjectiveStep> (*make)(GameObject& objective);
};

/// Every kind the autopilot knows, tried in order; the first that makes a step takes the point.
std::span<const ObjectiveKind> objective_kinds();

}  // namespace kerb
