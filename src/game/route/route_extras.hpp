#pragma once
// The small behaviours placed beside a route: the traffic cars' colliders switched on a second
// into play, the marker that follows the chosen bus, and the contact logger.

#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class BoxCollider;

/// Switches the traffic cars' box colliders on 1 s of game time after the behaviour starts,
/// so they come on a second after the objective panel closes.
class EnableTrafficColliders : public Behaviour {
public:
    /// Game seconds from the start to the colliders coming on.
    static constexpr double kDelay = 1.0;

    /// The colliders of the level's traffic cars, disabled in the scene (scene data).
    std::vector<Ref<BoxCollider>> trafficCars;

    void start() override;
    /// Enables every collider of `trafficCars`, in order.
    void EnableBoxCollidersOfTrafficCars();
};

/// A marker over the chosen bus: the bus's x and z at the marker's own height, the bus's
/// heading, a roll of 90 degrees.
class CarPointerScript : public Behaviour {
public:
    /// Takes child ("SelectedVehicle" − 1) of "Cars"; with no such child the marker stays put.
    void start() override;
    void update() override;

    /// The followed bus, or nullptr.
    GameObject* selected_car() const { return SelectedCar_.get(); }

private:
    Ref<GameObject> CarsParent_;
    Ref<GameObject> SelectedCar_;
};

/// Logs "Colliding" on every contact of its object's collider.
class CollisionDetection : public Behaviour {
public:
    void on_collision_enter(const Collision& collision) override;
};

}  // namespace kerb
