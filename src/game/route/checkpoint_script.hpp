#pragma once
// A route checkpoint: the children of the object named "checkpoints" are revealed one at a
// time, in child order; the bus passing the revealed one reveals the next, adds 15 s to the
// time trial and empties the rewind's position record.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Collider;

/// Sits on the trigger volume directly below its checkpoint (the behaviour's parent object).
class CheckPointScript : public Behaviour {
public:
    struct Statics {
        /// Index among the children of "checkpoints" of the checkpoint to reveal next; 0
        /// between two passages.
        int checkpointcount = 0;
    };
    static int& checkpointcount(Engine& engine);
    /// Seconds a passage adds to the time trial.
    static constexpr float kBonusSeconds = 15.0f;

    /// Resets the shared count and (re)reveals the first remaining checkpoint.
    void start() override;
    /// The bus ("sitcar") reaches this checkpoint; any other collider is ignored.
    void on_trigger_enter(Collider& other) override;
    /// Reveals the checkpoint after the one being reached (while one is left behind it).
    void enableNextCheckPoint();

    /// The "checkpoints" object, taken when the behaviour starts.
    GameObject* checkpoint_parent() const { return checkpointParent_.get(); }

private:
    Ref<GameObject> checkpointParent_;
};

/// Name of the object whose children are the level's checkpoints, in route order.
inline constexpr const char* kCheckpointsName = "checkpoints";

/// The next revealed checkpoint under `checkpoints` (the level's "checkpoints" object): its first
/// child when that is shown, else nullptr (also for a null `checkpoints`).
GameObject* revealed_checkpoint(const GameObject* checkpoints);

}  // namespace kerb
