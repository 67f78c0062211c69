#include "game/sound/bus_sounds.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/sound/sound_library.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {
// Bumps closer together than this are one knock heard once (a contact that chatters).
constexpr double kBumpGap = 0.25;
// Slower than this the bus is standing; faster than kMoving it was going somewhere.
constexpr float kStanding = 0.3f;
constexpr float kMoving = 2.0f;
}  // namespace

void BusSounds::start() {
    vehicle_ = ref(object().get_component<VehicleController>());
    body_ = ref(object().get_component<Rigidbody>());
    was_frozen_ = body_.get() && body_->is_kinematic();
}

void BusSounds::one_shot(AudioSource* source, const char* clip, float scale) {
    if (!source) return;
    if (auto c = engine().audio().clip(clip)) source->play_one_shot(std::move(c), scale);
}

void BusSounds::DoorOpened() {
    door_open_ = true;
    one_shot(doorSource.get() ? doorSource.get() : effectsSource.get(), kDoorOpenClip, 1.0f);
}

void BusSounds::update() {
    const float dt = static_cast<float>(engine().clock().delta_time());
    if (dt <= 0) return;  // the clock stands still, and so does the bus
    VehicleController* v = vehicle_.get();
    Rigidbody* body = body_.get();
    const bool frozen = body && body->is_kinematic();
    const Vec3 velocity = body && !frozen ? body->velocity() : Vec3(0.0f);
    const float speed = v && !frozen ? v->forward_speed() : glm::dot(velocity, transform().forward());

    // Parking in a bay: the bus is frozen in place, its brakes let their air out.
    if (frozen && !was_frozen_) one_shot(effectsSource.get(), kAirBrakeClip, 0.8f);
    if (!frozen && was_frozen_ && door_open_) {
        door_open_ = false;
        one_shot(doorSource.get() ? doorSource.get() : effectsSource.get(), kDoorCloseClip, 1.0f);
    }
    was_frozen_ = frozen;

    // Coming to a stop on the brakes.
    fastest_since_stop_ = std::max(fastest_since_stop_, std::fabs(speed));
    if (std::fabs(speed) < kStanding) {
        if (fastest_since_stop_ > kMoving && v && v->brake_input() > 0.1f) one_shot(effectsSource.get(), kAirBrakeClip, 0.6f);
        fastest_since_stop_ = 0;
    }

    // Tyres: sideways sliding while on the road; the handbrake at speed locks the rear wheels.
    float target = 0;
    if (v && !frozen && v->grounded_wheel_count() >= 2) {
        const float threshold = v->traction_control() ? slideSpeed : 0.5f * slideSpeed;
        const float lateral = std::fabs(glm::dot(velocity, transform().right()));
        target = std::clamp((lateral - threshold) / 4.0f, 0.0f, 1.0f);
        if (v->handbrake_input() > 0.5f && std::fabs(speed) > 4.0f) target = std::max(target, 0.6f);
    }
    // Quick to start, a little slower to die away, as rubber does.
    squeal_ += (target - squeal_) * (1.0f - std::exp(-(target > squeal_ ? 20.0f : 8.0f) * dt));
    if (AudioSource* tyres = tyreSource.get()) {
        tyres->volume = tyreVolume * squeal_;
        tyres->pitch = 0.9f + 0.2f * squeal_;
        if (squeal_ > 0.02f && !tyres->is_playing()) {
            tyres->loop = true;
            tyres->play();
        } else if (squeal_ < 0.01f && tyres->is_playing()) {
            tyres->stop();
        }
    }

    // The beeper, while backing or about to.
    const bool reversing = !frozen && (speed < -kStanding || (v && v->throttle_input() < 0 && speed < kStanding));
    if (AudioSource* beeper = reverseSource.get()) {
        if (reversing && !beeper->is_playing()) {
            beeper->loop = true;
            beeper->play();
        } else if (!reversing && beeper->is_playing()) {
            beeper->stop();
        }
    }
}

void BusSounds::on_collision_enter(const Collision& collision) {
    const float impact = std::fabs(glm::dot(collision.relative_velocity, collision.normal));
    if (!std::isfinite(impact) || impact < bumpSpeed) return;
    const double now = engine().clock().real_time();
    if (last_bump_ >= 0 && now - last_bump_ < kBumpGap) return;
    last_bump_ = now;
    one_shot(effectsSource.get(), kBumpClip, std::clamp(impact / 8.0f, 0.15f, 1.0f));
}

void LevelSounds::BusDoorOpened() {
    if (BusSounds* bus = engine().find_object_of_type<BusSounds>()) bus->DoorOpened();
}

}  // namespace kerb
