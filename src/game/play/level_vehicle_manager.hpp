#pragma once
// The vehicle manager of a level: the buses under "Cars" in garage order, the chosen one driven.

#include "packages/vehicle/vehicle_manager.hpp"

namespace kerb {

class LevelVehicleManager : public VehicleManager {
public:
    /// Fills the vehicle list from the children of the object tagged "Cars" and drives the bus
    /// chosen in the garage ("SelectedVehicle", 1-based).
    void start() override;
};

}  // namespace kerb
