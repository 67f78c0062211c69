#include "game/sound/engine_revs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kerb {

EngineRevs::EngineRevs(EngineTuning tuning) : tuning_(std::move(tuning)), rpm_(tuning_.idle_rpm) {
    if (tuning_.gear_ratios.empty()) tuning_.gear_ratios.push_back(10.0f);
    tuning_.wheel_radius = std::max(tuning_.wheel_radius, 0.05f);
    tuning_.max_rpm = std::max(tuning_.max_rpm, tuning_.idle_rpm);
}

float EngineRevs::ratio() const {
    if (gear_ == kReverseGear) return tuning_.reverse_ratio;
    return tuning_.gear_ratios[static_cast<std::size_t>(std::clamp(gear_, 0, static_cast<int>(tuning_.gear_ratios.size()) - 1))];
}

float EngineRevs::target_rpm(float speed, float throttle) const {
    const float wheel_rpm = std::fabs(speed) / (2.0f * std::numbers::pi_v<float> * tuning_.wheel_radius) * 60.0f;
    const float driven = wheel_rpm * ratio();
    // Below the speed the gear can carry, the clutch slips and the throttle sets the revs.
    const float slipping = tuning_.idle_rpm + std::fabs(throttle) * (tuning_.launch_rpm - tuning_.idle_rpm);
    return std::clamp(std::max(driven, slipping), tuning_.idle_rpm, tuning_.max_rpm);
}

void EngineRevs::update(float speed, float throttle, float dt) {
    if (!(dt > 0) || !std::isfinite(speed) || !std::isfinite(throttle)) return;
    throttle = std::clamp(throttle, -1.0f, 1.0f);
    // Reverse is chosen at a near stop when the driver asks for it, and left the same way.
    constexpr float kNearStop = 0.5f;
    if (gear_ != kReverseGear && throttle < 0 && speed < kNearStop) gear_ = kReverseGear;
    if (gear_ == kReverseGear && (speed > kNearStop || (throttle > 0 && speed > -kNearStop))) gear_ = 0;
    if (gear_ != kReverseGear) {
        const float wheel_rpm = std::max(speed, 0.0f) / (2.0f * std::numbers::pi_v<float> * tuning_.wheel_radius) * 60.0f;
        const int top = static_cast<int>(tuning_.gear_ratios.size()) - 1;
        // Hysteresis between the two thresholds keeps it from hunting between gears.
        while (gear_ < top && wheel_rpm * tuning_.gear_ratios[static_cast<std::size_t>(gear_)] > tuning_.shift_up_rpm) ++gear_;
        while (gear_ > 0 && wheel_rpm * tuning_.gear_ratios[static_cast<std::size_t>(gear_)] < tuning_.shift_down_rpm) --gear_;
    }
    // The engine works when the throttle pushes the way the gear drives.
    const float pushing = gear_ == kReverseGear ? std::max(-throttle, 0.0f) : std::max(throttle, 0.0f);
    const float k = 1.0f - std::exp(-tuning_.response * dt);
    rpm_ += (target_rpm(speed, pushing) - rpm_) * k;
    load_ += (pushing - load_) * k;
}

}  // namespace kerb
