#pragma once
// The game's vehicle input: the commands the on-screen controls set (race, steer, handbrake),
// handed to the driven bus every physics step; the brake that draws the follow camera in and
// lights the brake lights; the drift toggle; the reset.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "packages/vehicle/input_component.hpp"

namespace kerb {

class Engine;
class FollowCamera;

class VehicleInput : public InputComponent {
public:
    struct Statics {
        /// Steering follows the accelerometer; shared by every instance, lives for the run.
        bool istilt = false;
    };
    /// The class-wide tilt flag.
    static bool istilt(Engine& engine) { return engine_statics(engine).istilt; }
    static void set_istilt(Engine& engine, bool on) { engine_statics(engine).istilt = on; }

    /// Race command, -1..1: 1 forward, -1 brake then reverse, 0 release.
    float MyRaceInput = 0.0f;
    /// Steering command: -1 full left, 1 full right; clamped when used.
    float MySteerInput = 0.0f;
    /// Handbrake command; 0 from the start of the level.
    float myhandbrakeinput = 0.0f;
    /// The brake is held: the follow camera closes in.
    bool isbrakecamera = false;
    /// Follow distance bounds: released and braking (metres; scene data).
    float cameramaxval = 14.0f;
    float cameraminval = 10.0f;
    /// The next press of the drift button switches drift on.
    bool isdrift = true;
    /// The drift-on indicator.
    Ref<GameObject> drifton;
    /// The scene's follow camera, looked up when the component is created.
    Ref<FollowCamera> cameradistance;

    /// Rate at which the follow camera closes in and backs off, metres per second.
    static constexpr float kCameraSpeed = 0.6f;

    /// Looks up the scene's follow camera.
    void awake() override;
    /// Commands cleared, tilt off, drift off.
    void start() override;
    /// Tilt steering, the reset key and the follow distance.
    void update() override;
    /// Hands steer, throttle, brake and handbrake to the driven bus; performs a pending reset.
    void fixed_update() override;

    /// Race command, -1..1.
    void SetRaceInput(float value);
    /// Steering command, -1..1; ends tilt steering.
    void SetSteerInput(float value);
    /// Steering follows the accelerometer's x reading (g) from now on.
    void SetTilt();
    /// Brake held: race -1, camera closes in, brake lights on.
    void brakedown();
    /// Brake released: race 0, camera backs off, brake lights off.
    void brakeup();
    /// Switches drift (traction control off) on, or back off.
    void DriftButtonClicked();
    /// Asks for a reset of the bus at the next physics step.
    void ResetCar();

private:
    static Statics& engine_statics(Engine& engine);
    void set_brake_lights(bool on);
};

}  // namespace kerb
