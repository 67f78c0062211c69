#pragma once
// The valet's final bay: a second with the bus inside parks it, and the camera then swings
// slowly around the parked bus.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

/// On the final bay's trigger volume, with a child named "parking path". Parked from the
/// frame the wait completes until a collider leaves, repeating its parked step every frame:
/// the camera target turns 0.5 degrees a frame, so the swing follows the frame rate.
class Hotelfinallparking : public Behaviour {
public:
    /// Degrees the chosen bus's camera target turns about the vertical each parked frame.
    static constexpr float kTurnPerFrame = 0.5f;

    /// The parking progress image (fill 0..1 shows the wait), switched as a component.
    Ref<Image> parkingimage;
    /// The bus is inside the bay (scene data leaves it false).
    bool Isfinalparking = false;
    /// Buses 1 to 4 (their rigid bodies are frozen).
    Ref<GameObject> car1, car2, car3, car4;
    /// The camera targets of buses 1 to 4.
    Ref<GameObject> car1com, car2com, car3com, car4com;

    void update() override;
    /// The bus's door ("sitcar") starts the wait.
    void on_trigger_enter(Collider& other) override;
    /// Any collider leaving ends it and empties the fill.
    void on_trigger_exit(Collider& other) override;
};

}  // namespace kerb
