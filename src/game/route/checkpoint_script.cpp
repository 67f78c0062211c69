/*
 * Moves the route on when the bus enters a checkpoint's trigger: time is added, the next
 * checkpoint is shown, and the reached one is hidden and detached. Detaching keeps the current
 * checkpoint at child 0, which is where revealed_checkpoint looks for it.
 */
#include "game/route/checkpoint_script.hpp"

#include "engine/engine.hpp"
#include "game/route/time_lord.hpp"
#include "game/route/time_trial_script.hpp"

namespace kerb {

int& CheckPointScript::checkpointcount(Engine& engine) { return engine.statics<Statics>().checkpointcount; }

void CheckPointScript::start() {
    int& count = checkpointcount(engine());
    count = 0;
    checkpointParent_ = ref(engine().find(kCheckpointsName));
    if (GameObject* parent = checkpointParent_.get())
        if (GameObject* first = parent->child(static_cast<std::size_t>(count))) first->set_active(true);
}

void CheckPointScript::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    TimeTrialScript::currenttime(engine()) += kBonusSeconds;
    checkpointcount(engine()) += 1;
    // Must come before the detach. With children A, B and C the count is 1 here, so B is shown and
    // the count drops back to 0; once A is detached, B is child 0.
    enableNextCheckPoint();
    if (GameObject* checkpoint = object().parent()) {
        checkpoint->set_active(false);
        checkpoint->detach();
    }
    if (auto* rewind = engine().find_object_of_type<TimeLord>()) rewind->ClearTargetMovements();
}

void CheckPointScript::enableNextCheckPoint() {
    int& count = checkpointcount(engine());
    if (GameObject* parent = checkpointParent_.get(); parent && parent->child_count() > 1)
        if (GameObject* next = parent->child(static_cast<std::size_t>(count))) next->set_active(true);
    count -= 1;
}

GameObject* revealed_checkpoint(const GameObject* checkpoints) {
    GameObject* first = checkpoints ? checkpoints->child(std::size_t{0}) : nullptr;
    return first && first->active_in_hierarchy() ? first : nullptr;
}

}  // namespace kerb
