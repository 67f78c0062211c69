#pragma once
// The final bay: park for a second; the level is won when its passenger reaches the end point.

#include "game/objectives/parking_bay.hpp"

namespace kerb {

class FinalPositionScript : public ParkingBay {
public:
    struct Statics {
        /// Passengers of the final bay who have reached their end point.
        int PassengerCount = 0;
    };
    static int& PassengerCount(Engine& engine);

    void ActivateParking() override;
    void DriveBusAgain() override;

protected:
    int& passenger_count() override { return PassengerCount(engine()); }
};

}  // namespace kerb
