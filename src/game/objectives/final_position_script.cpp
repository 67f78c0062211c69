/*
 * Gives the final bay its own parking and finishing steps; finishing completes the level and
 * leaves the buses frozen.
 */
#include "game/objectives/final_position_script.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"

namespace kerb {

// Held by the engine and shared by all final bays, apart from the passenger stops' counter.
int& FinalPositionScript::PassengerCount(Engine& engine) { return engine.statics<Statics>().PassengerCount; }

void FinalPositionScript::ActivateParking() {
    snap_buses();
    set_shown(MainCamera, false);
    set_shown(ParkingCamera, true);
    if (GameObject* arrow = object().child("arrow")) arrow->set_active(false);
    if (GameObject* first = object().child(std::size_t{0})) first->set_active(false);
}

void FinalPositionScript::DriveBusAgain() {
    // Stops ParkingBay::update() from calling this again next frame.
    isPassengerIsInTheBus = true;
    if (GameplayScript* level = GameplayScript::instance(engine())) level->LevelCompleted();
}

}  // namespace kerb
