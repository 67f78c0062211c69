/*
 * Stores the commands set by the on-screen controls and turns them into steer, throttle, brake and
 * handbrake values for the target vehicle in the physics step. The button methods mostly write
 * fields; update refreshes tilt steering and eases the follow camera, while fixed_update reads the
 * fields, lets the keyboard override them and passes the result on. The tilt flag lives in the
 * engine's statics, so switching it through one instance affects the others.
 */
#include "game/play/vehicle_input.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

VehicleInput::Statics& VehicleInput::engine_statics(Engine& engine) { return engine.statics<Statics>(); }

void VehicleInput::awake() { cameradistance = ref(engine().find_object_of_type<FollowCamera>()); }

void VehicleInput::start() {
    // The camera rig may come after this object in the scene and was not active yet when this
    // one woke.
    if (!cameradistance) cameradistance = ref(engine().find_object_of_type<FollowCamera>());
    set_istilt(engine(), false);
    MyRaceInput = 0.0f;
    MySteerInput = 0.0f;
    myhandbrakeinput = 0.0f;
    isbrakecamera = false;
    isdrift = true;
}

void VehicleInput::update() {
    InputComponent::update();
    // While tilt is on this overwrites the stored steering every frame, which is why SetSteerInput
    // clears the flag before storing a value.
    if (istilt(engine())) MySteerInput = engine().input().acceleration().x;
    if (FollowCamera* cam = cameradistance.get()) {
        const float step = kCameraSpeed * static_cast<float>(engine().clock().delta_time());
        float d = cam->distance;
        if (isbrakecamera) d -= step;
        // The lower bound holds in both states, the upper one only after release, so a camera
        // beyond cameramaxval eases in under braking instead of jumping.
        if (d < cameraminval) d = cameraminval;
        if (!isbrakecamera) d += step;
        if (d > cameramaxval && !isbrakecamera) d = cameramaxval;
        cam->distance = d;
    }
}

void VehicleInput::fixed_update() {
    VehicleController* bus = target.get();
    if (!bus) return;
    float steer_command = MySteerInput;
    float race_command = MyRaceInput;
    // A desktop keyboard takes over whichever command its axis is moving.
    if (const float k = keyboard_steer(); k != 0.0f) steer_command = k;
    if (const float k = keyboard_throttle(); k != 0.0f) race_command = k;

    float s = std::clamp(steer_command, -1.0f, 1.0f);
    // At most one of f and r is nonzero: a command of -0.4 gives f = 0 and r = 0.4.
    const float f = std::clamp(race_command, 0.0f, 1.0f);
    const float r = std::clamp(-race_command, 0.0f, 1.0f);
    float h = myhandbrakeinput;
    // A completed game overrides the driver with full left lock and full handbrake; throttle and
    // brake still follow the commands.
    if (GameplayScript* level = GameplayScript::instance(engine()); level && level->isGameComplete) {
        s = -1.0f;
        h = 1.0f;
    }
    float t = 0.0f, b = 0.0f;
    split_throttle(f, r, bus->forward_speed(), continuous_forward_reverse, t, b);
    bus->set_inputs(s, t, b, h);
    if (pending_reset) perform_reset();
}

void VehicleInput::SetRaceInput(float value) { MyRaceInput = value; }

void VehicleInput::SetSteerInput(float value) {
    set_istilt(engine(), false);
    MySteerInput = value;
}

void VehicleInput::SetTilt() {
    set_istilt(engine(), true);
    MySteerInput = engine().input().acceleration().x;
}

void VehicleInput::set_brake_lights(bool on) {
    VehicleController* bus = target.get();
    if (!bus) return;
    GameObject* body = bus->object().child("body");
    GameObject* flare = body ? body->child("BackLightFlare") : nullptr;
    if (!flare) return;
    if (auto* f = flare->get_component<LensFlare>()) f->set_enabled(on);
    if (GameObject* first = flare->child(std::size_t{0}))
        if (auto* f = first->get_component<LensFlare>()) f->set_enabled(on);
}

void VehicleInput::brakedown() {
    MyRaceInput = -1.0f;
    isbrakecamera = true;
    set_brake_lights(true);
}

void VehicleInput::brakeup() {
    MyRaceInput = 0.0f;
    isbrakecamera = false;
    set_brake_lights(false);
}

void VehicleInput::DriftButtonClicked() {
    VehicleController* bus = target.get();
    if (isdrift) {
        set_shown(drifton, true);
        if (bus) bus->set_traction_control(false);
    } else {
        set_shown(drifton, false);
        if (bus) bus->set_traction_control(true);
    }
    isdrift = !isdrift;
}

// Only raises a flag; fixed_update does the work, and does not get that far without a target.
void VehicleInput::ResetCar() { pending_reset = true; }

}  // namespace kerb
