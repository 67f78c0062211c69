/*
 * Registers the joystick's range and knob as settable fields; its axes and pointer stay run-time
 * state.
 */
#include "packages/onfoot/onfoot_types.hpp"

#include "engine/registry.hpp"
#include "packages/onfoot/joystick.hpp"

namespace kerb {

void register_onfoot_types(TypeRegistry& r) {
    r.add<Joystick, Behaviour>("Joystick").field("movementRange", &Joystick::movement_range).field("knob", &Joystick::knob);
}

}  // namespace kerb
