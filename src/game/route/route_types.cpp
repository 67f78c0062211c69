/*
 * Describes the route behaviours to the type registry under string names, with the base type of
 * each and the fields, operations, properties and static values exposed by name. The strings are
 * separate from the C++ identifiers, so renaming a member in code does not rename its entry here.
 */
#include "game/route/route_types.hpp"

#include "engine/registry.hpp"
#include "game/route/camera_zones.hpp"
#include "game/route/checkpoint_arrow.hpp"
#include "game/route/checkpoint_script.hpp"
#include "game/route/route_extras.hpp"
#include "game/route/stunt_zones.hpp"
#include "game/route/time_lord.hpp"
#include "game/route/time_trial_script.hpp"
#include "physics/colliders.hpp"

namespace kerb {

void register_route_types(TypeRegistry& r) {
    // checkpointcount is registered through its accessor function, because the value is kept in
    // the engine's statics and needs an Engine to reach it.
    r.add<CheckPointScript, Behaviour>("CheckPointScript")
        .op("enableNextCheckPoint", &CheckPointScript::enableNextCheckPoint)
        .static_field("checkpointcount", &CheckPointScript::checkpointcount);
    // The abstract base is registered ahead of the two zones that name it as their base.
    r.add<CameraHeightZone, Behaviour>("CameraHeightZone");
    r.add<CameraAngleScript, CameraHeightZone>("CameraAngleScript");
    r.add<OffRoundAngle, CameraHeightZone>("OffRoundAngle");
    r.add<EnableTrafficColliders, Behaviour>("EnableTrafficColliders")
        .field("trafficCars", &EnableTrafficColliders::trafficCars)
        .op("EnableBoxCollidersOfTrafficCars", &EnableTrafficColliders::EnableBoxCollidersOfTrafficCars);
    r.add<CarPointerScript, Behaviour>("CarPointerScript");
    r.add<CollisionDetection, Behaviour>("CollisionDetection");

    // StuntFailScript passes the name "Gameovershow" to invoke for its delayed call, so keep the
    // two strings the same.
    r.add<StuntFailScript, Behaviour>("StuntFailScript")
        .field("failedimage", &StuntFailScript::failedimage)
        .op("Gameovershow", &StuntFailScript::Gameovershow);
    r.add<StuntFinalPosition, Behaviour>("StuntFinalPosition");
    r.add<TimeTrialScript, Behaviour>("TimeTrialScript")
        .field("leveltime", &TimeTrialScript::leveltime)
        .op("showgameover", &TimeTrialScript::showgameover)
        .static_field("currenttime", &TimeTrialScript::currenttime);

    // The two pose records are private vectors, so they go through getter and setter pairs:
    // reading returns a copy, and writing replaces the contents while keeping the reserved
    // capacity.
    r.add<TimeLord, Behaviour>("TimeLord")
        .field("recordMoment", &TimeLord::recordMoment)
        .field("target", &TimeLord::target)
        .op("startReverse", &TimeLord::startReverse)
        .op("RecordTargetsMovementForSeconds", &TimeLord::RecordTargetsMovementForSeconds)
        .op("ClearTargetMovements", &TimeLord::ClearTargetMovements)
        .op("ClearTargetrotation", &TimeLord::ClearTargetrotation)
        .op("SetTarget", &TimeLord::SetTarget)
        .property("targetMovements", &TimeLord::targetMovements, &TimeLord::set_targetMovements)
        .property("targetrotation", &TimeLord::targetrotation, &TimeLord::set_targetrotation);

    // bearing is an output: late_update recalculates it while a checkpoint is shown, so a value
    // written from outside is soon replaced.
    r.add<CheckpointArrow, Behaviour>("CheckpointArrow")
        .field("arrow", &CheckpointArrow::arrow)
        .field("bearing", &CheckpointArrow::bearing);
}

}  // namespace kerb
