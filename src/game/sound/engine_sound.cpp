#include "game/sound/engine_sound.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/sound/sound_library.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

float EngineSound::pitch_for(const EngineRevs& revs) { return revs.firing_hz() / kEngineClipHz; }

void EngineSound::start() {
    EngineTuning t;
    t.idle_rpm = idleRpm;
    // A governor set below idle in a scene would make the clamp's range empty (undefined):
    // the engine then only idles.
    t.max_rpm = std::max(maxRpm, idleRpm);
    t.launch_rpm = std::clamp(t.launch_rpm, t.idle_rpm, t.max_rpm);
    t.shift_up_rpm = std::min(t.shift_up_rpm, t.max_rpm);
    t.cylinders = std::max(cylinders, 1);
    if (!gearRatios.empty()) t.gear_ratios = gearRatios;
    t.wheel_radius = wheelRadius;
    revs_ = EngineRevs(t);
    vehicle_ = ref(object().get_component<VehicleController>());
    has_last_ = false;
    play_notes();
}

void EngineSound::on_enable() { has_last_ = false; }

void EngineSound::play_notes() {
    for (AudioSource* s : {idleSource.get(), loadSource.get()}) {
        if (!s || s->is_playing()) continue;
        s->loop = true;
        s->pitch = pitch_for(revs_);
        s->play();
    }
}

void EngineSound::update() {
    const float dt = static_cast<float>(engine().clock().delta_time());
    if (dt > 0) {
        float speed = 0, throttle = 0;
        if (VehicleController* v = vehicle_.get()) {
            speed = v->forward_speed();
            // Braking takes the foot off the throttle, whatever the pedal said.
            throttle = v->brake_input() > 0.05f ? 0.0f : v->throttle_input();
        } else {
            const Vec3 here = transform().position();
            if (has_last_) speed = glm::dot(here - last_position_, transform().forward()) / dt;
            last_position_ = here;
            has_last_ = true;
            // A car that speeds up is on the throttle, one that keeps its speed lightly, and
            // one standing idles.
            const float accel = (speed - last_speed_) / dt;
            if (std::fabs(speed) > 0.3f) throttle = std::clamp(0.25f + accel / 2.0f, 0.0f, 1.0f) * (speed < 0 ? -1.0f : 1.0f);
            last_speed_ = speed;
        }
        revs_.update(speed, throttle, dt);
    }
    // Here rather than on enabling: a vehicle woken again wakes its sources after this
    // behaviour, and a source asleep cannot start.
    play_notes();
    const float pitch = pitch_for(revs_);
    const float load = revs_.load();
    const float loud = volume * (idleLoudness + (1.0f - idleLoudness) * load);
    if (AudioSource* idle = idleSource.get()) {
        idle->pitch = pitch;
        // Without a working note the idle note carries the whole engine.
        idle->volume = loadSource.get() ? loud * (1.0f - 0.7f * load) : loud;
    }
    if (AudioSource* work = loadSource.get()) {
        work->pitch = pitch;
        work->volume = loud * load;
    }
}

}  // namespace kerb
