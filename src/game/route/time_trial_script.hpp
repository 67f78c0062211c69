#pragma once
// The time-trial clock: a countdown of its own on a 3-D text in the level, extended by the
// route checkpoints, that fails the level when it runs out.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Text3D;

/// On the object whose 3-D text ("TextMesh") shows the clock.
class TimeTrialScript : public Behaviour {
public:
    struct Statics {
        /// Remaining seconds of the trial; the checkpoints add to it.
        float currenttime = 0.0f;
    };
    static float& currenttime(Engine& engine);

    /// Starting time of the trial, seconds (scene data; default 0).
    float leveltime = 0.0f;

    /// Starts the clock at `leveltime` and takes the object's 3-D text.
    void start() override;
    /// Counts down by the frame's game time and shows the clock; fails the level at 0.
    void update() override;

    /// The clock text: whole minutes, " : ", the seconds padded to two digits ("2 : 05").
    static std::string ToMinuteSeconds(float seconds);
    /// Stops the clock (its text keeps the last value) and fails the level.
    void showgameover();

    /// The clock is running.
    bool running() const { return iscurrenttime_; }

private:
    Ref<Text3D> mytext_;
    bool iscurrenttime_ = false;
};

}  // namespace kerb
