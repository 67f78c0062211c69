/*
 * Runs a passenger stop from parking to driving on. ActivateParking() shows the door button, whose
 * click starts the passenger walking; the passenger's arrival raises PassengerCount, and
 * ParkingBay::update() answers with DriveBusAgain(). That call hands over to FinalPosition and
 * removes the stop.
 */
#include "game/objectives/parking_position_script.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "engine/animator.hpp"
#include "packages/waypoints/path_mover.hpp"

namespace kerb {

int& ParkingPositionScript::PassengerCount(Engine& engine) { return engine.statics<Statics>().PassengerCount; }

void ParkingPositionScript::ActivateParking() {
    snap_buses();
    set_shown(MainCamera, false);
    set_shown(ParkingCamera, true);
    set_shown(OpenGateButton, true);
    if (GameObject* first = object().child(std::size_t{0})) first->set_active(false);
    if (GameObject* arrow = object().child("arrow")) arrow->set_active(false);
}

void ParkingPositionScript::DoorOpenButtonClicked() {
    GameObject* characters = object().child("Characters");
    GameObject* passenger = characters ? characters->child(std::size_t{0}) : nullptr;
    // A missing passenger skips the walk, but the button is still hidden below.
    if (passenger) {
        if (auto* mover = passenger->get_component<PathMover>()) mover->set_enabled(true);
        if (auto* animator = passenger->get_component<Animator>()) animator->set_bool("walk", true);
    }
    set_shown(OpenGateButton, false);
}

void ParkingPositionScript::DriveBusAgain() {
    isPassengerIsInTheBus = true;
    set_shown(MainCamera, true);
    set_shown(ParkingCamera, false);
    // Undoes the kinematic flag set by snap_buses(), without which physics could not move the
    // buses.
    release_buses();
    set_shown(FinalPosition, true);
    // Comes last because the steps above still use this object's members.
    engine().destroy(object());
}

}  // namespace kerb
