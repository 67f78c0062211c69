#pragma once
// The autopilot on a route: through each checkpoint as it is revealed, and through the finish
// zone of a stunt course at the route's speed.

#include <memory>

#include "game/autopilot/objective_step.hpp"

namespace kerb {

/// A step for a checkpoint's trigger object (one carrying CheckPointScript), else nullptr.
std::unique_ptr<ObjectiveStep> make_checkpoint_step(GameObject& objective);
/// A step for a stunt course's finish zone (StuntFinalPosition), else nullptr.
std::unique_ptr<ObjectiveStep> make_stunt_finish_step(GameObject& objective);

}  // namespace kerb
