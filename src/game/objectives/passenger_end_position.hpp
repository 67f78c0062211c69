#pragma once
// Trigger volumes at the end of the passengers' walking paths: a passenger arriving there
// boards (it disappears) and is counted by its bay class.

#include "engine/component.hpp"

namespace kerb {

/// Counts for the passenger stops.
class PassengerEndPosition : public Behaviour {
public:
    void on_trigger_enter(Collider& other) override;
};

/// Counts for the final bay.
class PassengerEndPositionFinalPosition : public Behaviour {
public:
    void on_trigger_enter(Collider& other) override;
};

}  // namespace kerb
