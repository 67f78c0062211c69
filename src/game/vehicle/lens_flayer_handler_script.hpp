#pragma once
// A pair of police lamps, blue and red, flashing in turn: each lamp twice (0.1 s on, 0.1 s
// off, 0.1 s on, 0.2 s off), then the other, one full cycle a second of game time, the two
// never lit together.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class LensFlare;

class LensFlayerHandlerScript : public Behaviour {
public:
    /// The blue lamp's flare (scene data).
    Ref<LensFlare> car1BL;
    /// The red lamp's flare (scene data).
    Ref<LensFlare> car1RL;

    /// Starts the flashing, blue first. It stops for good when the object is deactivated.
    void start() override;

    /// The blue lamp's double flash, then the red one's, without end.
    Task flash_in_turn();
};

}  // namespace kerb
