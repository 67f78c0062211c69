#include "game/autopilot/route_steps.hpp"

#include "engine/object.hpp"
#include "engine/ref.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/route/checkpoint_script.hpp"
#include "game/route/stunt_zones.hpp"

namespace kerb {

namespace {

// Drives through the checkpoint's gate at the point's speed; the point is done when the game has
// taken the gate off the route, or (as any point driven through) once the bus is within reach.
class CheckpointStep : public ObjectiveStep {
public:
    explicit CheckpointStep(GameObject& trigger) : trigger_(ref(&trigger)) {}

    StepAction update(Autopilot&) override {
        GameObject* trigger = trigger_.get();
        GameObject* gate = trigger ? trigger->parent() : nullptr;
        if (!gate) return StepAction::done;
        if (gate->active_in_hierarchy()) reached_ = true;
        // Revealed and then hidden: passed. A gate not yet revealed (the one before it is being
        // passed in the same frame) is driven towards all the same.
        return reached_ && !gate->active_in_hierarchy() ? StepAction::done : StepAction::pass;
    }

private:
    Ref<GameObject> trigger_;
    bool reached_ = false;
};

// Rides the course at the route's speed into the finish zone; the level ends there.
class StuntFinishStep : public ObjectiveStep {
public:
    StepAction update(Autopilot&) override { return StepAction::pass; }
};

}  // namespace

std::unique_ptr<ObjectiveStep> make_checkpoint_step(GameObject& objective) {
    if (!objective.get_component<CheckPointScript>()) return nullptr;
    return std::make_unique<CheckpointStep>(objective);
}

std::unique_ptr<ObjectiveStep> make_stunt_finish_step(GameObject& objective) {
    if (!objective.get_component<StuntFinalPosition>()) return nullptr;
    return std::make_unique<StuntFinishStep>();
}

}  // namespace kerb
