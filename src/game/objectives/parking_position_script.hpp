#pragma once
// A passenger stop: park for a second, open the door, the passenger walks aboard, drive on.

#include "game/objectives/parking_bay.hpp"

namespace kerb {

class ParkingPositionScript : public ParkingBay {
public:
    struct Statics {
        /// Passengers of the current stop who have reached the bus.
        int PassengerCount = 0;
    };
    static int& PassengerCount(Engine& engine);

    /// The door-open button, shown once the bus is parked.
    Ref<GameObject> OpenGateButton;
    /// The next objective, shown when the passenger has boarded.
    Ref<GameObject> FinalPosition;

    void ActivateParking() override;
    void DriveBusAgain() override;
    /// Starts the stop's first passenger walking to the bus.
    void DoorOpenButtonClicked();

protected:
    int& passenger_count() override { return PassengerCount(engine()); }
};

}  // namespace kerb
