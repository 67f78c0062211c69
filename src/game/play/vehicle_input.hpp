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

    void awake() override;
    void start() override;
    void update() override;
    void fixed_update() override;

    void SetRaceInput(float value);
    void SetSteerInput(float value);
    void SetTilt();
    void brakedown();
    void brakeup();
    void DriftButtonClicked();
    void ResetCar();

private:
    static Statics& engine_statics(Engine& engine);
    void set_brake_lights(bool on);
};

}  // namespace kerb
