#pragma once
// What the browser page reads of the running game (its `window.kerbside` probe) and what it
// makes of the browser's own input, in plain C++ so that the native tests check it: where a
// UI object shows in CSS pixels, a preference as text, the frame function's timings, which of
// the game's log lines the player is shown, and the accelerometer from a `devicemotion` event.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;
class Prefs;

/// Where the UI object at `path` (a scenario runner's object path, "/Canvas/...") shows in a
/// window `window_css` CSS pixels wide and high: x and y of its top-left corner from the
/// window's top-left, then width and height, all in CSS pixels, rotation and scale of it and
/// its parents included (their bounding box). Nothing when no such object is there, it is not
/// active in the hierarchy, or it is not a UI widget.
std::optional<Rect> widget_css_rect(Engine& engine, std::string_view path, Vec2 window_css);

/// A stored preference as text: ints in decimal, floats as the shortest text that reads back
/// the same, strings as they are. Nothing when the key is absent.
std::optional<std::string> pref_text(const Prefs& prefs, std::string_view key);

/// Timings of the frame function (milliseconds of its own work, not the interval between
/// frames), gathered between two reads.
class FrameStats {
public:
    struct Summary {
        std::size_t count = 0;
        double mean_ms = 0;
        double p95_ms = 0;  ///< the smallest time at least 95 % of the frames were within
    };
    void add(double ms) { times_.push_back(ms); }
    /// The frames since the last call, then starts afresh; all zero when there were none.
    Summary take();

private:
    std::vector<double> times_;
};

/// The text the page shows for a line of the game's log, or "" for lines a player need not
/// see: a scene or asset that does not load, settings that cannot be read or saved.
std::string page_message_for(std::string_view log_line);

/// The engine's accelerometer reading (g; x right of the screen, y up it, z out of it; the
/// pull of gravity) from a `devicemotion` event's `accelerationIncludingGravity` (m/s^2 along
/// the device's own axes as it stands upright, which browsers give as the push that holds it
/// up), with the screen turned `screen_angle_deg` (`screen.orientation.angle`: 90 when the
/// content is turned a quarter anticlockwise, a phone on its left side in landscape).
Vec3 motion_reading(Vec3 including_gravity, float screen_angle_deg);

}  // namespace kerb
