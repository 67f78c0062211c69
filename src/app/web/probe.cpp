/*
 * Turns engine state and browser input into plain values a page can use. A widget's path is
 * resolved to an object, and its rectangle is carried from canvas space to window space.
 * Preferences and log lines become text, and accelerometer readings are turned to match the
 * screen. Only the frame timings keep state between calls: they pile up until a read empties them.
 */
#include "app/web/probe.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/desktop/canvas_view.hpp"
#include "app/runner/object_path.hpp"
#include "engine/engine.hpp"
#include "engine/prefs.hpp"

namespace kerb {

std::optional<Rect> widget_css_rect(Engine& engine, std::string_view path, Vec2 window_css) {
    std::string problem;
    GameObject* object = resolve_object_path(engine, path, problem);
    if (!object || !object->active_in_hierarchy()) return std::nullopt;
    const UIRect* rect = object->get_component<UIRect>();
    if (!rect) return std::nullopt;
    const Rect r = rect->canvas_rect();
    const Affine2 placement = widget_placement(*object);
    const CanvasView view = CanvasView::fit(engine.ui().canvas_size(), window_css.x, window_css.y);
    // The bounds start inverted, so the first corner sets all four. Every corner is tested because
    // under rotation any of them can be the extreme one.
    float lo_x = std::numeric_limits<float>::max(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    for (const Vec2 corner : {Vec2(r.x, r.y), Vec2(r.x + r.width, r.y), Vec2(r.x, r.y + r.height), Vec2(r.x + r.width, r.y + r.height)}) {
        const Vec2 w = view.canvas_to_window(placement.apply(corner));
        lo_x = std::min(lo_x, w.x);
        hi_x = std::max(hi_x, w.x);
        lo_y = std::min(lo_y, w.y);
        hi_y = std::max(hi_y, w.y);
    }
    // The canvas counts up from the bottom; the page, down from the top.
    return Rect{lo_x, view.window.y - hi_y, hi_x - lo_x, hi_y - lo_y};
}

// The stored type is checked first, so an absent key gives nothing while a stored 0 still gives
// "0".
std::optional<std::string> pref_text(const Prefs& prefs, std::string_view key) {
    switch (prefs.type_of(key)) {
        case Prefs::Type::int_value: return std::to_string(prefs.get_int(key));
        case Prefs::Type::float_value: return fmt::format("{}", prefs.get_float(key));
        case Prefs::Type::string_value: return prefs.get_string(key);
        case Prefs::Type::none: break;
    }
    return std::nullopt;
}

FrameStats::Summary FrameStats::take() {
    Summary s;
    s.count = times_.size();
    if (!times_.empty()) {
        double sum = 0;
        for (double t : times_) sum += t;
        s.mean_ms = sum / static_cast<double>(times_.size());
        // Nearest rank: the ceil(0.95 n)-th smallest.
        const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(times_.size())));
        // With at least one time, rank lies between 1 and n, so the index is valid: 10 frames give
        // ceil(9.5) = 10, index 9, the slowest. This reorders times_, which is cleared just below.
        std::nth_element(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(rank - 1), times_.end());
        s.p95_ms = times_[rank - 1];
    }
    times_.clear();
    return s;
}

std::string page_message_for(std::string_view line) {
    const bool scene_failed = line.starts_with("Scene ") && (line.find("could not be loaded") != std::string_view::npos ||
                                                             line.find("couldn't be loaded") != std::string_view::npos);
    if (scene_failed) return "Part of the game could not be loaded, so it stays where it is. " + std::string(line);
    // The store's own words already say what happened and what it means for the session.
    if (line.starts_with("Saved settings could not be read") || line.starts_with("Settings could not be saved") ||
        line.starts_with("The save file "))
        return std::string(line);
    // An empty string means the line is not for the player.
    return {};
}

Vec3 motion_reading(Vec3 g, float screen_angle_deg) {
    const float a = glm::radians(screen_angle_deg);
    const float c = std::cos(a), s = std::sin(a);
    // The device's axes turned into the screen's, then the push that holds the device up made
    // the pull of gravity, in g.
    const Vec3 screen{g.x * c - g.y * s, g.x * s + g.y * c, g.z};
    constexpr float kStandardGravity = 9.80665f;
    // With the screen at 90 degrees, a reading of (9.80665, 0, 0) turns to about (0, 9.80665, 0)
    // and comes out as about (0, -1, 0): gravity pulling down the screen.
    return -screen / kStandardGravity;
}

}  // namespace kerb
