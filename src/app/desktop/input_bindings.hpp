#pragma once
// Key and game-controller bindings of the desktop player, read from content/input.json: which
// keys drive the input axes, which keys stand for other keys (the phone's back key), which
// keys press on-screen controls, the controller's sticks and triggers, and the keys that
// tilt the phone when no motion sensor is there.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

struct InputBindings {
    /// A named axis on keys: -1 while a negative key is held, +1 for a positive one.
    struct KeyAxis {
        std::string axis;
        std::vector<std::string> negative, positive;
    };
    /// A named axis on controller axes ("leftx", "righttrigger", ...): the positive one minus
    /// the negative one, past the dead zone.
    struct PadAxis {
        std::string axis;
        std::string positive, negative;
    };
    /// Keys that press an on-screen control: while one is held, the first of `widgets`
    /// (object names or paths) that is shown is held down as a touch at its centre.
    struct WidgetPress {
        std::vector<std::string> keys;
        std::vector<std::string> widgets;
    };

    std::vector<KeyAxis> axes;
    /// Named buttons ("Jump") on keys.
    std::map<std::string, std::vector<std::string>, std::less<>> buttons;
    /// Holding the key (left) holds the key (right) too, e.g. "backspace" -> "escape".
    std::map<std::string, std::vector<std::string>, std::less<>> aliases;
    std::vector<WidgetPress> widgets;
    std::vector<PadAxis> pad_axes;
    /// Stick and trigger travel ignored around rest, 0..1 (default 0.15).
    float pad_dead_zone = 0.15f;
    /// Keys that tilt the phone to the left and to the right.
    std::vector<std::string> tilt_left, tilt_right;
    /// Tilt reached while a tilt key is held, degrees (default 60), and how fast the phone
    /// turns there and back, degrees per second (default 240).
    float tilt_degrees = 60.0f;
    float tilt_speed = 240.0f;
};

/// Parses bindings from JSON text. On failure `error` says where ("/axes/Horizontal: ...") and
/// `out` is left as it was.
bool parse_input_bindings(std::string_view json, InputBindings& out, std::string& error);
/// Reads and parses a bindings file; errors name the file.
bool load_input_bindings(const std::filesystem::path& file, InputBindings& out, std::string& error);
/// The steering and throttle axes, and the on-foot joystick's "Walk", on the arrows and WASD:
/// what the player falls back to when the bindings file cannot be read.
InputBindings fallback_input_bindings();

}  // namespace kerb
