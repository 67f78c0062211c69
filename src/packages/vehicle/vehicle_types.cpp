/*
 * Publishes the vehicle package's four component types to the type registry, each with its base
 * class and the string names under which its members can be reached. Fields are bound straight to
 * public data members, properties go through a getter and a setter, and ops bind methods. The
 * strings are separate from the C++ identifiers, so renaming a member leaves its registered name
 * as it was, while changing a string breaks whatever refers to it.
 */
#include "packages/vehicle/vehicle_types.hpp"

#include "engine/registry.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "packages/vehicle/input_component.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "packages/vehicle/vehicle_manager.hpp"

namespace kerb {

void register_vehicle_types(TypeRegistry& r) {
    // Traction control is a property because its flag is private and reachable only through its
    // accessors. The driver's inputs and the current steering angle are not registered; they are
    // running state, set through set_inputs() and physics_update().
    r.add<VehicleController, Behaviour>("VehicleController")
        .field("mass", &VehicleController::mass)
        .field("centerOfMass", &VehicleController::center_of_mass)
        .field("maxSpeed", &VehicleController::max_speed)
        .field("maxReverseSpeed", &VehicleController::max_reverse_speed)
        .field("motorForce", &VehicleController::motor_force)
        .field("brakeForce", &VehicleController::brake_force)
        .field("handbrakeForce", &VehicleController::handbrake_force)
        .field("coastBrakeForce", &VehicleController::coast_brake_force)
        .field("maxSteerAngle", &VehicleController::max_steer_angle)
        .field("highSpeedSteerFactor", &VehicleController::high_speed_steer_factor)
        .field("steerSpeed", &VehicleController::steer_speed)
        .field("tireGrip", &VehicleController::tire_grip)
        .field("driftGrip", &VehicleController::drift_grip)
        .field("wheelRadius", &VehicleController::wheel_radius)
        .field("wheelPositions", &VehicleController::wheel_positions)
        .field("frontWheels", &VehicleController::front_wheels)
        .field("suspensionRestLength", &VehicleController::suspension_rest_length)
        .field("suspensionTravel", &VehicleController::suspension_travel)
        .field("suspensionStiffness", &VehicleController::suspension_stiffness)
        .field("suspensionCompression", &VehicleController::suspension_compression)
        .field("suspensionRelaxation", &VehicleController::suspension_relaxation)
        .field("maxSuspensionForce", &VehicleController::max_suspension_force)
        .field("rollInfluence", &VehicleController::roll_influence)
        .field("canControl", &VehicleController::can_control)
        .field("wheelObjects", &VehicleController::wheel_objects)
        .property("tractionControl", &VehicleController::traction_control, &VehicleController::set_traction_control)
        .op("ResetVehicle", &VehicleController::reset_vehicle);

    // startVehicle is read only in start(), so writing it later switches nothing; SelectVehicle is
    // the op that changes vehicles during play. The current slot is private and is not registered.
    r.add<VehicleManager, Behaviour>("VehicleManager")
        .field("vehicles", &VehicleManager::vehicles)
        .field("camera", &VehicleManager::camera)
        .field("input", &VehicleManager::input)
        .field("startVehicle", &VehicleManager::start_vehicle)
        .op("SelectVehicle", &VehicleManager::select_vehicle)
        .op("DisableAll", &VehicleManager::disable_all);

    // Setting pendingReset to true has the same effect as pressing the reset key: the next
    // fixed_update() with a target performs the reset and clears the flag.
    r.add<InputComponent, Behaviour>("InputComponent")
        .field("target", &InputComponent::target)
        .field("continuousForwardReverse", &InputComponent::continuous_forward_reverse)
        .field("steerAxis", &InputComponent::steer_axis)
        .field("throttleAxis", &InputComponent::throttle_axis)
        .field("pendingReset", &InputComponent::pending_reset)
        .field("resetKey", &InputComponent::reset_key);

    // A target set here lasts until VehicleManager::select_vehicle() picks a vehicle and finds
    // this camera, which then overwrites it with that vehicle's object.
    r.add<FollowCamera, Behaviour>("FollowCamera")
        .field("target", &FollowCamera::target)
        .field("mode", &FollowCamera::mode)
        .field("height", &FollowCamera::height)
        .field("distance", &FollowCamera::distance)
        .field("followVelocity", &FollowCamera::follow_velocity)
        .field("heightDamping", &FollowCamera::height_damping)
        .field("rotationDamping", &FollowCamera::rotation_damping)
        .field("fixedOffset", &FollowCamera::fixed_offset)
        .field("orbitSpeed", &FollowCamera::orbit_speed)
        .field("lookHeight", &FollowCamera::look_height);
}

}  // namespace kerb
