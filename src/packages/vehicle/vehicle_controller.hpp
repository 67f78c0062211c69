#pragma once
// A wheeled vehicle on Bullet's raycast vehicle, tuned by default as a 12 t, 12 m city bus on
// four wheels. Needs a Rigidbody on its object (one is added when missing); the body's
// colliders are the vehicle's hull, the wheels are rays.

#include <memory>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Rigidbody;
class GameObject;

/// Drives a rigid body on ray-cast wheels from four inputs. Wheels before `front_wheels` in
/// `wheel_positions` steer; the others are driven and take the handbrake; all brake.
///
/// Inputs hold until set again; they are applied inside each physics step, so the order in
/// which behaviours run does not matter.
class VehicleController : public Behaviour {
public:
    VehicleController();
    ~VehicleController() override;

    // Tuning (scene data; read at every physics step).
    float mass = 12000.0f;                ///< kg, given to the Rigidbody
    Vec3 center_of_mass{0.0f, 0.9f, 0.0f};  ///< object axes, metres; low keeps a tall bus upright
    float max_speed = 25.0f;              ///< m/s forwards; the motor stops pushing above it
    float max_reverse_speed = 7.0f;       ///< m/s backwards
    float motor_force = 42000.0f;         ///< N at full throttle, shared by the driven wheels
    float brake_force = 150000.0f;        ///< N at full brake, shared by all wheels (tyre grip limits it)
    float handbrake_force = 90000.0f;     ///< N at full handbrake, shared by the driven wheels
    float coast_brake_force = 2500.0f;    ///< N of rolling resistance and engine braking while the motor does not push
    float max_steer_angle = 35.0f;        ///< degrees of the steered wheels at full lock, standing still
    float high_speed_steer_factor = 0.4f; ///< fraction of the lock left at `max_speed`
    float steer_speed = 120.0f;           ///< degrees per second the steered wheels turn
    float tire_grip = 0.9f;               ///< friction coefficient of the tyres on the road
    float drift_grip = 0.45f;             ///< fraction of the rear grip left with traction control off
    float wheel_radius = 0.55f;           ///< m
    /// Wheel mounts in object axes (the suspension's top), front wheels first.
    std::vector<Vec3> wheel_positions{{-1.05f, 0.95f, 3.6f}, {1.05f, 0.95f, 3.6f}, {-1.05f, 0.95f, -3.4f}, {1.05f, 0.95f, -3.4f}};
    int front_wheels = 2;                 ///< how many of `wheel_positions` steer
    float suspension_rest_length = 0.5f;  ///< m from the mount to the wheel centre, unloaded
    float suspension_travel = 0.35f;      ///< m of compression allowed
    float suspension_stiffness = 32.0f;   ///< per unit of the body's mass (Bullet's measure)
    float suspension_compression = 4.5f;  ///< damping while compressing
    float suspension_relaxation = 5.5f;   ///< damping while extending
    float max_suspension_force = 1.0e6f;  ///< N per wheel; Bullet's default cannot carry a bus
    float roll_influence = 0.08f;         ///< 0 no body roll from cornering forces, 1 full
    /// Inputs are taken (default true). Off: no throttle and no steering, the vehicle coasts.
    bool can_control = true;
    /// Optional wheel graphics, one per wheel: placed and spun each frame.
    std::vector<Ref<GameObject>> wheel_objects;

    /// Sets the driver's inputs, each clamped: steer -1 (left) .. 1 (right), throttle -1..1
    /// (negative drives backwards), brake 0..1, handbrake 0..1.
    void set_inputs(float steer, float throttle, float brake, float handbrake);
    float steer_input() const { return steer_; }
    float throttle_input() const { return throttle_; }
    float brake_input() const { return brake_; }
    float handbrake_input() const { return handbrake_; }

    /// Traction control (default on). Off the rear tyres lose grip and slide: the drift mode.
    bool traction_control() const { return traction_control_; }
    void set_traction_control(bool on) { traction_control_ = on; }

    /// Stands the vehicle upright with its heading kept, 1.6 m higher, motion stopped.
    void reset_vehicle();

    /// Velocity along the vehicle's forward axis, m/s; negative when reversing.
    float forward_speed() const;
    /// The Rigidbody it drives (nullptr before awake).
    Rigidbody* rigidbody() const;

    /// Wheels, as Bullet last placed them.
    int wheel_count() const;
    bool wheel_grounded(int index) const;
    int grounded_wheel_count() const;
    /// Wheel centre and rotation (spin and steering included), world space.
    Vec3 wheel_position(int index) const;
    Quat wheel_rotation(int index) const;
    /// Current steering angle of the steered wheels, degrees (positive to the right).
    float steer_angle() const { return steer_angle_; }

    void awake() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    void fixed_update() override;
    void update() override;

    /// Called at the end of every fixed update, after the inputs were handed over. The game
    /// publishes the speed here.
    virtual void after_physics_step() {}

private:
    struct Impl;
    friend struct VehicleAction;
    void physics_update(double dt);
    void ensure_vehicle();
    void attach_action();
    void detach_action();
    std::unique_ptr<Impl> impl_;
    Ref<Rigidbody> body_;
    float steer_ = 0, throttle_ = 0, brake_ = 0, handbrake_ = 0;
    float steer_angle_ = 0;
    bool traction_control_ = true;
};

}  // namespace kerb
