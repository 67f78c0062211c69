/*
 * Ties the registered names of the traffic behaviours, their fields and their operations to the
 * C++ members. The names are plain strings, so renaming a member does not change them, and text
 * that refers to them must be kept in step by hand.
 */
#include "game/traffic/traffic_types.hpp"

#include "engine/registry.hpp"
#include "game/traffic/carsstop.hpp"
#include "game/traffic/challan_position_script.hpp"
#include "game/traffic/traffic_stop.hpp"

namespace kerb {

void register_traffic_types(TypeRegistry& r) {
    // `TrafficCar` is given as its accessor function because the reference lives in the engine's
    // statics, not in an instance. The private count `bus_inside_` is not registered.
    r.add<TrafficStop, Behaviour>("TrafficStop")
        .field("stopcarButton", &TrafficStop::stopcarButton)
        .field("stopcarbuttonimage", &TrafficStop::stopcarbuttonimage)
        .field("parkingpath", &TrafficStop::parkingpath)
        .field("car", &TrafficStop::car)
        .static_field("TrafficCar", &TrafficStop::TrafficCar)
        .op("WheelRotationFalse", &TrafficStop::WheelRotationFalse)
        .op("WheelRotationTrue", &TrafficStop::WheelRotationTrue)
        .op("StopCarClicked", &TrafficStop::StopCarClicked);
    r.add<carsstop, Behaviour>("carsstop").field("holdTime", &carsstop::holdTime);
    r.add<ChallanPositionScript, Behaviour>("ChallanPositionScript")
        .field("challandialouge", &ChallanPositionScript::challandialouge)
        .field("passengercharacter", &ChallanPositionScript::passengercharacter)
        .field("parkingpath", &ChallanPositionScript::parkingpath)
        .op("DialougeBoxFalse", &ChallanPositionScript::DialougeBoxFalse);
}

}  // namespace kerb
