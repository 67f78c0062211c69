/*
 * Drives a bay through its states: the trigger callbacks set isInParkingPosition, update() fills
 * the image while that holds, and a full image calls the subclass's ActivateParking(), which uses
 * snap_buses() to set the parked flag. Later the passenger counter, raised by the end triggers,
 * makes update() call DriveBusAgain().
 */
#include "game/objectives/parking_bay.hpp"

#include "engine/engine.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void ParkingBay::start() {
    if (GameObject* cars = engine().find("Cars")) {
        Buses.assign(kBusCount, {});
        for (std::size_t i = 0; i < kBusCount; ++i) Buses[i] = ref(cars->child(i));
    }
    // The counter belongs to the class, not the bay, so a 1 left by an earlier bay would release
    // this one at once.
    passenger_count() = 0;
    isPassengerIsInTheBus = false;
    isInParkingPosition = false;
    isReadyTostartParking = false;
}

void ParkingBay::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    isInParkingPosition = true;
    if (Image* img = parkingImage.get()) img->object().set_active(true);
}

void ParkingBay::on_trigger_exit(Collider& other) {
    if (!other.object().compare_tag("Player")) return;
    isInParkingPosition = false;
    if (Image* img = parkingImage.get()) {
        img->set_fill_amount(0.0f);
        img->object().set_active(false);
    }
}

void ParkingBay::update() {
    if (isInParkingPosition) {
        Image* img = parkingImage.get();
        const float fill = img ? img->fill_amount() : 0.0f;
        if (fill < 1.0f && !isReadyTostartParking && img)
            img->set_fill_amount(fill + static_cast<float>(engine().clock().delta_time()));
        // The fill is read again after the step above, so parking starts in the same frame that
        // fills the image. Without an image it counts as 0 and the bay does not park.
        if ((img ? img->fill_amount() : 0.0f) >= 1.0f && !isReadyTostartParking) ActivateParking();
    }
    // DriveBusAgain() has to set isPassengerIsInTheBus, or it would be called again every frame
    // while the counter stays at 1.
    if (passenger_count() == 1 && !isPassengerIsInTheBus) DriveBusAgain();
}

void ParkingBay::snap_buses() {
    if (Image* img = parkingImage.get()) img->set_fill_amount(0.0f);
    isReadyTostartParking = true;
    const Vec3 bay = transform().position();
    const Quat rotation = transform().rotation();
    for (auto& slot : Buses) {
        GameObject* bus = slot.get();
        if (!bus) continue;
        const Vec3 p = bus->transform().position();
        // The bus keeps its own height and takes x and z from the bay.
        bus->transform().set_position_and_rotation({bay.x, p.y, bay.z}, rotation);
        if (auto* body = bus->get_component<Rigidbody>()) body->set_is_kinematic(true);
    }
}

void ParkingBay::release_buses() {
    for (auto& slot : Buses)
        if (GameObject* bus = slot.get())
            if (auto* body = bus->get_component<Rigidbody>()) body->set_is_kinematic(false);
}

}  // namespace kerb
