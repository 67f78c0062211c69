#pragma once
// A stop zone: traffic cars that drive into it halt, and every traffic car's wheels stop.

#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

/// On a stop zone's trigger volume. A car (its collider tagged "trafficstop", on the object
/// carrying its path mover) that enters is paused and the wheel spinners of every traffic car
/// stop; a car that leaves is resumed and every spinner starts again.
///
/// A car paused here could otherwise never leave: it resumes only on leaving, and it cannot
/// leave while paused (only the bus, touching it and driving off, would set it going). So a
/// car held here for `holdTime` seconds of game time drives on by itself, unless the bus is
/// holding it (alongside it, or held with the stop-car button), and then as soon as it no
/// longer is. A zone switched off lets its cars go too.
class carsstop : public Behaviour {
public:
    /// Seconds of game time a car stands in the zone before it drives on (default 4). Zero or
    /// less: at once, on the next frame.
    float holdTime = 4.0f;

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void update() override;
    void on_disable() override;

    /// Cars inside the zone that it is holding now.
    std::size_t holding() const;

private:
    struct Car {
        Ref<GameObject> car;
        int colliders = 0;      // the car's tagged colliders inside the zone
        double since = 0.0;     // game time it was paused here
        bool held = false;      // paused by this zone and not let go since
    };
    Car* find(const GameObject& car);
    void let_go(Car& car);
    std::vector<Car> cars_;
};

}  // namespace kerb
