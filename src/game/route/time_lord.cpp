#include "game/route/time_lord.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

TimeLord::TimeLord() {
    targetMovements_.reserve(kReservedPoses);
    targetrotation_.reserve(kReservedPoses);
}

void TimeLord::start() { recordMoment = true; }

void TimeLord::update() {
    if (recordMoment) RecordTargetsMovementForSeconds(recorded_object());
}

GameObject* TimeLord::recorded_object() {
    GameObject* t = target.get();
    if (t && t->active_in_hierarchy()) return t;
    // The scene names one of the level's buses; the one the player chose may be another. It is
    // looked for again only when it goes.
    GameObject* bus = stand_in_.get();
    if (!bus || !bus->active_in_hierarchy()) {
        auto* driven = engine().find_object_of_type<VehicleController>();
        stand_in_ = ref(driven ? &driven->object() : nullptr);
        bus = stand_in_.get();
    }
    return bus ? bus : t;
}

void TimeLord::RecordTargetsMovementForSeconds(GameObject* object) {
    if (!recordMoment || !object) return;
    const Transform& t = object->transform();
    targetMovements_.push_back(t.position());
    targetrotation_.push_back(t.euler_angles());
}

void TimeLord::ClearTargetMovements() {
    targetMovements_.clear();
    trim_rotations();
}

void TimeLord::ClearTargetrotation() { targetrotation_.clear(); }

void TimeLord::SetTarget(GameObject* object) { target = ref(object); }

std::size_t TimeLord::reserved_bytes() const {
    return (targetMovements_.capacity() + targetrotation_.capacity()) * sizeof(Vec3);
}

void TimeLord::trim_rotations() {
    // Rotations older than the oldest position pair with nothing: pairing counts from the
    // newest entry of each record. Outside a rewind the oldest come first.
    if (targetrotation_.size() <= targetMovements_.size()) return;
    const auto excess = static_cast<std::ptrdiff_t>(targetrotation_.size() - targetMovements_.size());
    targetrotation_.erase(targetrotation_.begin(), targetrotation_.begin() + excess);
}

void TimeLord::set_frozen(bool frozen) {
    auto* bus = engine().find_object_of_type<VehicleController>();
    if (!bus) return;
    if (Rigidbody* body = bus->object().get_component<Rigidbody>()) {
        body->set_is_kinematic(frozen);
        if (!frozen) {
            // The bus leaves the rewind at rest where the rewind put it.
            body->set_velocity(Vec3(0.0f));
            body->set_angular_velocity(Vec3(0.0f));
        }
    }
}

void TimeLord::startReverse() {
    // A second request would reverse the records again under the running playback.
    if (rewinding_) return;
    recordMoment = false;
    start_coroutine(rewind());
}

Task TimeLord::rewind() {
    rewinding_ = true;
    set_frozen(true);
    recordMoment = false;
    std::reverse(targetMovements_.begin(), targetMovements_.end());
    std::reverse(targetrotation_.begin(), targetrotation_.end());
    // Newest first now; the rotation record may be longer (or shorter) than the positions,
    // and its entry for position i is i places on from its own newest.
    for (std::size_t i = 0; i < targetMovements_.size(); i += kRewindStride) {
        if (GameObject* t = recorded_object()) {
            const Vec3 p = targetMovements_[i];
            if (i < targetrotation_.size())
                t->transform().set_position_and_rotation(p, quat_from_euler(targetrotation_[i]));
            else
                t->transform().set_position(p);
        }
        co_await next_frame();
    }
    set_frozen(false);
    // The rotation record stays newest first behind the cleared positions; emptying the
    // positions keeps none of it, as nothing older can pair again.
    targetMovements_.clear();
    targetrotation_.clear();
    recordMoment = true;
    rewinding_ = false;
}

}  // namespace kerb
