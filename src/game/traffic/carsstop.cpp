/*
 * Pauses tagged cars that enter a trigger zone and sends them on after holdTime, or later if a bus
 * still holds them. Each car has one entry counting its colliders inside; the entry outlives the
 * release, so the car can drive out without being stopped again. Entering, leaving and releasing
 * also switch the wheels of every TrafficStop in the engine.
 */
#include "game/traffic/carsstop.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "game/traffic/traffic_stop.hpp"
#include "packages/waypoints/path_mover.hpp"

namespace kerb {

namespace {
void wheels_of_every_car(Engine& engine, bool on) {
    for (TrafficStop* stop : engine.find_objects_of_type<TrafficStop>()) {
        if (on)
            stop->WheelRotationTrue();
        else
            stop->WheelRotationFalse();
    }
}
}  // namespace

// The pointer is into cars_, so it is good only until the vector next grows or is erased from.
carsstop::Car* carsstop::find(const GameObject& car) {
    for (Car& c : cars_)
        if (c.car.get() == &car) return &c;
    return nullptr;
}

void carsstop::on_trigger_enter(Collider& other) {
    GameObject& entering = other.object();
    if (!entering.compare_tag("trafficstop")) return;
    Car* known = find(entering);
    // A second collider of a car already inside changes nothing: a car let go must be able to
    // drive out past the zone's edge without being stopped again by its own other parts.
    if (known && known->colliders++ > 0) return;
    if (!known) {
        // Drops entries whose car no longer exists, so they do not pile up.
        std::erase_if(cars_, [](const Car& c) { return !c.car; });
        cars_.push_back({ref(&entering), 1, 0.0, false});
        known = &cars_.back();
    }
    engine().log().write("cars stop");
    if (PathMover* mover = path_mover_of(&entering)) mover->pause();
    engine().log().write("traffic stop");
    known->since = engine().clock().time();
    known->held = true;
    wheels_of_every_car(engine(), false);
}

void carsstop::on_trigger_exit(Collider& other) {
    GameObject& leaving = other.object();
    if (!leaving.compare_tag("trafficstop")) return;
    Car* known = find(leaving);
    // A car with two colliders counts up to 2; the first exit leaves 1 and returns, the second
    // reaches 0 and removes it.
    if (known && --known->colliders > 0) return;
    std::erase_if(cars_, [&](const Car& c) { return c.car.get() == &leaving || !c.car; });
    if (PathMover* mover = path_mover_of(&leaving)) mover->resume();
    wheels_of_every_car(engine(), true);
}

void carsstop::update() {
    const double now = engine().clock().time();
    for (Car& c : cars_) {
        if (!c.held || now - c.since < holdTime) continue;
        GameObject* car = c.car.get();
        const TrafficStop* stop = car ? car->get_component<TrafficStop>() : nullptr;
        // Stays held and is asked again on each update, so it leaves on the first one after the
        // bus lets go.
        if (stop && stop->held_by_bus()) continue;
        let_go(c);
    }
}

// Releases held cars before forgetting them; otherwise their movers would stay paused with no
// entry left to resume them.
void carsstop::on_disable() {
    for (Car& c : cars_)
        if (c.held) let_go(c);
    cars_.clear();
}

void carsstop::let_go(Car& c) {
    c.held = false;
    if (PathMover* mover = path_mover_of(c.car.get())) mover->resume();
    wheels_of_every_car(engine(), true);
}

std::size_t carsstop::holding() const {
    return static_cast<std::size_t>(std::count_if(cars_.begin(), cars_.end(), [](const Car& c) { return c.held && c.car; }));
}

}  // namespace kerb
