/*
 * Counts arriving passengers for the bays, whose update() polls the counters; two classes exist
 * because stops and final bay count separately.
 */
#include "game/objectives/passenger_end_position.hpp"

#include "engine/engine.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/objectives/parking_position_script.hpp"

namespace kerb {

void PassengerEndPosition::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("passengers")) return;
    ParkingPositionScript::PassengerCount(engine()) += 1;
    // Hides the passenger once counted, as boarding is shown by disappearance.
    other.object().set_active(false);
}

void PassengerEndPositionFinalPosition::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("passengers")) return;
    FinalPositionScript::PassengerCount(engine()) += 1;
    other.object().set_active(false);
}

}  // namespace kerb
