#pragma once
// The game clock.

#include <cstdint>

namespace kerb {

/// Game and real time. The engine advances it once a frame (step 2 of the frame order).
class Clock {
public:
    /// Length of one physics step in game seconds.
    static constexpr double kFixedDeltaTime = 0.02;
    /// Longest real frame time the clock accepts, in seconds; longer frames are cut to it.
    static constexpr double kMaxDeltaTime = 1.0 / 3.0;

    /// Multiplier from real to game time (default 1; 0 stops the game clock). Never negative.
    double time_scale() const { return time_scale_; }
    void set_time_scale(double scale) { time_scale_ = scale > 0 ? scale : 0; }

    /// Game seconds of this frame, or the fixed step length inside a physics step.
    double delta_time() const { return in_fixed_step_ ? kFixedDeltaTime : delta_time_; }
    /// Real seconds of this frame (capped), whatever the time scale.
    double unscaled_delta_time() const { return unscaled_delta_time_; }
    double fixed_delta_time() const { return kFixedDeltaTime; }
    /// Game seconds since the engine started.
    double time() const { return time_; }
    /// Real seconds since the engine started (sum of capped frame times).
    double real_time() const { return real_time_; }
    /// Frames run so far; the frame being run counts.
    std::uint64_t frame_count() const { return frame_count_; }
    /// True while physics steps run.
    bool in_fixed_step() const { return in_fixed_step_; }

private:
    friend class Engine;
    double time_scale_ = 1.0;
    double delta_time_ = 0.0;
    double unscaled_delta_time_ = 0.0;
    double time_ = 0.0;
    double real_time_ = 0.0;
    double fixed_accumulator_ = 0.0;
    std::uint64_t frame_count_ = 0;
    bool in_fixed_step_ = false;
};

}  // namespace kerb
