/*
 * Turns a parking bay into a step the autopilot polls: each update reads the bay's flags and
 * answers stop, hold or done, and the step keeps no progress of its own. The bay is held by
 * reference, so a bay that has gone ends the step instead of being read.
 */
#include "game/autopilot/parking_bay_step.hpp"

#include "engine/object.hpp"
#include "engine/ref.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/objectives/parking_bay.hpp"
#include "game/objectives/parking_position_script.hpp"

namespace kerb {

namespace {

class ParkingBayStep : public ObjectiveStep {
public:
    explicit ParkingBayStep(ParkingBay& bay) : bay_(ref(&bay)) {}

    StepAction update(Autopilot& pilot) override {
        ParkingBay* bay = bay_.get();
        // A stop bay goes once its passenger is aboard; the final bay stays and ends the level.
        if (!bay || bay->isPassengerIsInTheBus) return StepAction::done;
        if (!bay->isReadyTostartParking) return StepAction::stop;
        // Only a ParkingPositionScript has a door button to tap; at any other bay the step just
        // holds.
        if (auto* stop = dynamic_cast<ParkingPositionScript*>(bay))
            if (GameObject* door = stop->OpenGateButton.get()) pilot.tap(*door);
        return StepAction::hold;
    }

private:
    Ref<ParkingBay> bay_;
};

}  // namespace

std::unique_ptr<ObjectiveStep> make_parking_bay_step(GameObject& objective) {
    auto* bay = objective.get_component<ParkingBay>();
    if (!bay) return nullptr;
    return std::make_unique<ParkingBayStep>(*bay);
}

}  // namespace kerb
