#pragma once
// The vehicle controller of a bus: publishes its forward speed for the speedometer.

#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

class BusController : public VehicleController {
public:
    /// Writes the forward speed (m/s, negative reversing) to "BusSpeed".
    void after_physics_step() override;
};

}  // namespace kerb
