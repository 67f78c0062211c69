/*
 * Describes the vehicle extras to the type registry, so that each component goes by a string name
 * and its members are reached by name. One call does it all: each chain adds a class with
 * Behaviour as its base, then binds its fields by member pointer and, for the nitro, a static
 * value and two operations. The strings are separate from the C++ names, so renaming a member in
 * C++ does not change the name it is registered under.
 */
#include "game/vehicle/vehicle_types.hpp"

#include "engine/lens_flare.hpp"
#include "engine/registry.hpp"
#include "engine/ui.hpp"
#include "game/vehicle/flame_animation.hpp"
#include "game/vehicle/lens_flayer_handler_script.hpp"
#include "game/vehicle/speed_meter.hpp"
#include "game/vehicle/spinners.hpp"
#include "game/vehicle/vehicle_nitro.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void register_vehicle_extras_types(TypeRegistry& r) {
    // NitroClicked is one value for the whole game, kept in the engine's statics, so it is bound
    // through its getter and setter instead of a member pointer. The private camera_ is left out:
    // camera() looks it up again whenever it is empty.
    r.add<VehicleNitro, Behaviour>("VehicleNitro")
        .field("mode", &VehicleNitro::mode)
        .field("value", &VehicleNitro::value)
        .field("maxVelocity", &VehicleNitro::maxVelocity)
        .field("startLook", &VehicleNitro::startLook)
        .field("EndLook", &VehicleNitro::EndLook)
        .static_field("NitroClicked", &VehicleNitro::NitroClicked, &VehicleNitro::set_NitroClicked)
        .field("nitrobar", &VehicleNitro::nitrobar)
        .field("Car1AfterBurner1", &VehicleNitro::Car1AfterBurner1)
        .field("Car1AfterBurner2", &VehicleNitro::Car1AfterBurner2)
        .field("m_rigidbody", &VehicleNitro::m_rigidbody)
        .field("isNitro", &VehicleNitro::isNitro)
        .op("NitroButtonClickedDown1", &VehicleNitro::NitroButtonClickedDown1)
        .op("NitroButtonClickedUp1", &VehicleNitro::NitroButtonClickedUp1);

    r.add<FlameAnimation, Behaviour>("FlameAnimation")
        .field("flame1", &FlameAnimation::flame1)
        .field("flame2", &FlameAnimation::flame2)
        .field("flame3", &FlameAnimation::flame3)
        .field("flame4", &FlameAnimation::flame4)
        .field("Flame", &FlameAnimation::Flame)
        .field("time", &FlameAnimation::time);

    r.add<SpeedMeter, Behaviour>("SpeedMeter")
        .field("BusSpeed", &SpeedMeter::BusSpeed)
        .field("maxSpeed", &SpeedMeter::maxSpeed)
        .field("maxAngle", &SpeedMeter::maxAngle)
        .field("finalAngle", &SpeedMeter::finalAngle)
        .field("busSpeedText", &SpeedMeter::busSpeedText)
        .field("needle", &SpeedMeter::needle);

    r.add<wheelrotation, Behaviour>("wheelrotation")
        .field("wheelFR", &wheelrotation::wheelFR)
        .field("wheelFL", &wheelrotation::wheelFL)
        .field("wheelRR", &wheelrotation::wheelRR)
        .field("wheelRL", &wheelrotation::wheelRL);
    // A speed written before the scene starts is lost when start() runs; one written afterwards
    // holds, because update() reads the field each time.
    r.add<rotarRotation, Behaviour>("rotarRotation").field("speed", &rotarRotation::speed);
    // Nothing to bind: the rate is a compile-time constant, as it is for buttonRotate.
    r.add<BusRotation, Behaviour>("BusRotation");
    r.add<buttonRotate, Behaviour>("buttonRotate");

    r.add<LensFlayerHandlerScript, Behaviour>("LensFlayerHandlerScript")
        .field("car1BL", &LensFlayerHandlerScript::car1BL)
        .field("car1RL", &LensFlayerHandlerScript::car1RL);
}

}  // namespace kerb
