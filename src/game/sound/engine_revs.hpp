#pragma once
// How fast an engine turns and how hard it works, from how fast its vehicle goes and what the
// driver asks of it: an automatic gearbox with a slipping clutch for pulling away. The engine
// sound is pitched from it.

#include <vector>

namespace kerb {

/// The engine and gearbox (defaults: a city bus's six-cylinder diesel and five gears).
struct EngineTuning {
    float idle_rpm = 650.0f;    ///< turning over at rest
    float launch_rpm = 1300.0f; ///< the clutch lets it rise this far at full throttle before the bus moves it
    float max_rpm = 2300.0f;    ///< the governor's limit
    float shift_up_rpm = 2000.0f;   ///< changes up above this
    float shift_down_rpm = 1100.0f; ///< changes down below this
    float wheel_radius = 0.55f;     ///< m
    /// Engine turns per wheel turn in each forward gear, first gear first (final drive included).
    std::vector<float> gear_ratios{20.0f, 12.0f, 7.8f, 5.6f, 4.4f};
    float reverse_ratio = 20.0f;
    int cylinders = 6;          ///< four-stroke: each fires once every two turns
    float response = 8.0f;      ///< 1/s: how quickly the revs follow (a time constant of 1/response)
};

/// The gear the gearbox is in: -1 reverse, 0 first, up to the last forward gear.
inline constexpr int kReverseGear = -1;

class EngineRevs {
public:
    explicit EngineRevs(EngineTuning tuning = {});

    /// One step of `dt` seconds: `speed` forward in m/s (negative reversing), `throttle` -1..1
    /// (negative asks to reverse). dt 0 changes nothing.
    void update(float speed, float throttle, float dt);

    /// Engine speed, revolutions per minute (starts at idle).
    float rpm() const { return rpm_; }
    /// How hard the engine works, 0 coasting or braking .. 1 full throttle (smoothed like rpm).
    float load() const { return load_; }
    int gear() const { return gear_; }
    /// Firing frequency of the engine at `rpm`, Hz: the note an engine is heard at.
    float firing_hz() const { return rpm_ / 60.0f * static_cast<float>(tuning_.cylinders) / 2.0f; }
    /// The revs the engine settles at in the current gear at `speed` and `throttle`.
    float target_rpm(float speed, float throttle) const;
    const EngineTuning& tuning() const { return tuning_; }

private:
    float ratio() const;
    EngineTuning tuning_;
    float rpm_;
    float load_ = 0;
    int gear_ = 0;
};

}  // namespace kerb
