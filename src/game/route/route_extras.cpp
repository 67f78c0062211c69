/*
 * Holds three independent route behaviours: a delayed switch for the traffic colliders, a marker
 * that copies the selected car's position and heading, and a collision logger.
 */
#include "game/route/route_extras.hpp"

#include "engine/engine.hpp"
#include "physics/colliders.hpp"

namespace kerb {

// The method is named by string, so renaming it means changing this text and its entry in
// register_route_types too.
void EnableTrafficColliders::start() { invoke("EnableBoxCollidersOfTrafficCars", kDelay); }

void EnableTrafficColliders::EnableBoxCollidersOfTrafficCars() {
    for (auto& collider : trafficCars)
        if (BoxCollider* box = collider.get()) box->set_enabled(true);
}

void CarPointerScript::start() {
    GameObject* cars = engine().find("Cars");
    CarsParent_ = ref(cars);
    const int chosen = engine().prefs().get_int("SelectedVehicle", 1);
    // The preference counts from 1: a value of 3 picks child 2. Values below 1 are rejected before
    // the unsigned cast could turn them into a huge index.
    SelectedCar_ = ref(cars && chosen >= 1 ? cars->child(static_cast<std::size_t>(chosen - 1)) : nullptr);
}

void CarPointerScript::update() {
    GameObject* car = SelectedCar_.get();
    if (!car) return;
    Transform& own = transform();
    const Vec3 bus = car->transform().position();
    own.set_position({bus.x, own.position().y, bus.z});
    own.set_euler_angles({own.euler_angles().x, car->transform().euler_angles().y, 90.0f});
}

void CollisionDetection::on_collision_enter(const Collision&) { engine().log().write("Colliding"); }

}  // namespace kerb
