#pragma once
// A bus's ratings as the garage presents them, set per bus in its prefab.

#include "engine/component.hpp"

namespace kerb {

/// Ratings of one bus, 0 (poorest) to 10 (best) against the game's other buses; they follow the
/// bus's vehicle tuning (top speed, pull per tonne, braking per tonne, tyre grip).
class CarInfo : public Behaviour {
public:
    float speed = 0.0f;
    float acceleration = 0.0f;
    float brakes = 0.0f;
    float grip = 0.0f;
};

}  // namespace kerb
