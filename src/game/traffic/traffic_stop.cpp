/*
 * Halts and releases a traffic car by pausing and resuming the path mover on its own object and
 * switching the wheel spinner of `car`. Entry also records the halted car in the engine's statics,
 * because the button handler acts on that shared reference and not on the instance it is called
 * on. `bus_inside_` counts door colliders for `held_by_bus`, while a hold by the button has no
 * flag: it is read from whether the parking path is showing.
 */
#include "game/traffic/traffic_stop.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/play/control_options.hpp"
#include "packages/waypoints/path_mover.hpp"

namespace kerb {

namespace {

// The wheel spinner belongs to the vehicle extras; it is reached by its registered name so a
// car without one (or a build without the type) simply has no wheels to switch.
void set_wheel_spinner(Engine& engine, GameObject* car, bool on) {
    if (!car) return;
    const TypeInfo* spinner = engine.registry().find("wheelrotation");
    if (!spinner || !spinner->is_instance) return;
    // Every component that passes the test is switched, so a car with two spinners has both
    // stopped.
    for (const auto& c : car->components())
        if (spinner->is_instance(*c)) c->set_enabled(on);
}

// A null car or a missing parent gives null, so callers need only test the result.
GameObject* parking_path_of(const GameObject* car) {
    GameObject* parent = car ? car->child("parking pathParent") : nullptr;
    return parent ? parent->child(std::size_t{0}) : nullptr;
}

}  // namespace

Ref<GameObject>& TrafficStop::TrafficCar(Engine& engine) { return engine.statics<Statics>().TrafficCar; }

PathMover* path_mover_of(GameObject* object) { return object ? object->get_component<PathMover>() : nullptr; }

void TrafficStop::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    ++bus_inside_;
    if (PathMover* mover = path_mover_of(&object())) mover->pause();
    set_shown(stopcarButton, true);
    TrafficCar(engine()) = ref(&object());
    engine().log().write("traffice is stop by car");
    car = ref(&object());
    WheelRotationFalse();
}

void TrafficStop::on_trigger_exit(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    // The guard keeps the count from going below 0 when an exit comes without a counted entry.
    if (bus_inside_ > 0) --bus_inside_;
    if (PathMover* mover = path_mover_of(&object())) mover->resume();
    set_shown(stopcarButton, false);
    WheelRotationTrue();
    if (GameObject* path = parkingpath.get(); path && path->active_in_hierarchy()) {
        path->set_active(false);
        // The shared reference may by now name a different car from this one, if another was
        // halted later.
        if (PathMover* held = path_mover_of(TrafficCar(engine()).get())) held->resume();
        if (Image* image = stopcarbuttonimage.get()) image->set_enabled(true);
    }
}

void TrafficStop::WheelRotationFalse() { set_wheel_spinner(engine(), car.get(), false); }

void TrafficStop::WheelRotationTrue() { set_wheel_spinner(engine(), car.get(), true); }

void TrafficStop::StopCarClicked() {
    // Null while no car has been halted. Both lookups below accept that, so the button is still
    // hidden and `ExitCarClicked` still runs.
    GameObject* held = TrafficCar(engine()).get();
    if (GameObject* path = parking_path_of(held)) path->set_active(true);
    if (PathMover* mover = path_mover_of(held)) mover->pause();
    set_shown(stopcarButton, false);
    if (Image* image = stopcarbuttonimage.get()) image->set_enabled(false);
    if (auto* exit = engine().find_object_of_type<ExitCarScript>()) exit->ExitCarClicked();
    engine().log().write("Working");
}

bool TrafficStop::held_by_bus() const {
    if (bus_alongside()) return true;
    const GameObject* path = parking_path_of(&object());
    return path && path->active_in_hierarchy();
}

}  // namespace kerb
