#pragma once
// The input model. Every device (keyboard, game controller, mouse, touch, motion sensor, a
// scenario script) feeds the same keys, axes, pointer and accelerometer.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

/// Keys are named in lower case: "escape", "left_shift", "c", "space", "r", "w", "a", "s",
/// "d", "up", "down", "left", "right", and any other name a host chooses.
class Input {
public:
    /// Host side: a key went down or up. A press shorter than a frame is never lost: a key
    /// that goes down and up again before a frame has seen it reads as held, and as gone down,
    /// in that frame, and as gone up in the next (its release waits for the end of the frame).
    void set_key(std::string_view name, bool down);
    /// Held now.
    bool key(std::string_view name) const;
    /// Went down during this frame.
    bool key_down(std::string_view name) const;
    /// Went up during this frame.
    bool key_up(std::string_view name) const;

    /// Binds a named axis to keys: -1 while a negative key is held, +1 for a positive one.
    void bind_axis(std::string name, std::vector<std::string> negative, std::vector<std::string> positive);
    /// Host side: holds an axis at a value in -1..1 (a stick, a scenario). 0 lets the keys rule.
    void set_axis(std::string_view name, float value);
    /// The held value when it is not 0, else the value from the bound keys; 0 for unknown axes.
    float axis(std::string_view name) const;

    /// Named buttons ("Jump", ...) work like keys; bound to keys with `bind_button`.
    void bind_button(std::string name, std::vector<std::string> keys);
    bool button(std::string_view name) const;
    bool button_down(std::string_view name) const;

    /// Accelerometer reading in g (x to the right of the screen, y up the screen, z out of it).
    Vec3 acceleration() const { return acceleration_; }
    void set_acceleration(const Vec3& g) { acceleration_ = g; }

    /// Called by the engine at the end of each frame: clears the pressed and released marks,
    /// then lets go of the keys whose release waited for the frame.
    void end_frame();

private:
    struct Binding {
        std::vector<std::string> negative, positive;
    };
    std::set<std::string, std::less<>> held_, pressed_, released_;
    std::set<std::string, std::less<>> release_after_frame_;  // tapped within the frame now running
    std::map<std::string, float, std::less<>> axes_;
    std::map<std::string, Binding, std::less<>> axis_bindings_;
    std::map<std::string, std::vector<std::string>, std::less<>> button_bindings_;
    Vec3 acceleration_{0, 0, -1};
};

}  // namespace kerb
