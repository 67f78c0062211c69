/*
 * Registers the bays and the passengers' end triggers by name. The members that both bay classes
 * inherit are added by one template, and each class then chains on what is its own.
 */
#include "game/objectives/objective_types.hpp"

#include "engine/registry.hpp"
#include "engine/ui.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/objectives/parking_position_script.hpp"
#include "game/objectives/passenger_end_position.hpp"

namespace kerb {

namespace {

// The two bay classes share their fields through ParkingBay, which is not a type of its own
// in scene data.
template <class T>
TypeBuilder<T>& bay_fields(TypeBuilder<T>& b) {
    // The word template is required because the type of b depends on T. The field types are spelt
    // out because &T::member of an inherited member is a pointer to a member of ParkingBay, not of
    // T.
    return b.template field<bool>("isInParkingPosition", &T::isInParkingPosition)
        .template field<bool>("isReadyTostartParking", &T::isReadyTostartParking)
        .template field<bool>("isPassengerIsInTheBus", &T::isPassengerIsInTheBus)
        .template field<Ref<Image>>("parkingImage", &T::parkingImage)
        .template field<Ref<GameObject>>("MainCamera", &T::MainCamera)
        .template field<Ref<GameObject>>("ParkingCamera", &T::ParkingCamera)
        .template field<std::vector<Ref<GameObject>>>("Buses", &T::Buses)
        .op("ActivateParking", &T::ActivateParking)
        .op("DriveBusAgain", &T::DriveBusAgain);
}

}  // namespace

void register_objective_types(TypeRegistry& r) {
    auto stop = r.add<ParkingPositionScript, Behaviour>("ParkingPositionScript");
    // bay_fields returns the builder it was given, so the stop's own members chain straight on to
    // the shared ones.
    bay_fields(stop)
        .field("OpenGateButton", &ParkingPositionScript::OpenGateButton)
        .field("FinalPosition", &ParkingPositionScript::FinalPosition)
        .op("DoorOpenButtonClicked", &ParkingPositionScript::DoorOpenButtonClicked)
        .static_field("PassengerCount", &ParkingPositionScript::PassengerCount);
    auto final_bay = r.add<FinalPositionScript, Behaviour>("FinalPositionScript");
    // Same registered name as on the stop, but bound to a separate counter.
    bay_fields(final_bay).static_field("PassengerCount", &FinalPositionScript::PassengerCount);
    r.add<PassengerEndPosition, Behaviour>("PassengerEndPosition");
    r.add<PassengerEndPositionFinalPosition, Behaviour>("PassengerEndPositionFinalPosition");
}

}  // namespace kerb
