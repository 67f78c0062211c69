#include "game/onfoot/on_foot_link.hpp"

#include "engine/engine.hpp"

namespace kerb {

Vec2 OnFootJoystick::current_axes() const {
    if (held()) return axes();
    const Input& in = engine().input();
    Vec2 keys(horizontal_axis.empty() ? 0.0f : in.axis(horizontal_axis), vertical_axis.empty() ? 0.0f : in.axis(vertical_axis));
    // Two keys at once push to the rim along the diagonal, not past it, as a thumb would.
    const float length = glm::length(keys);
    if (length > 1.0f) keys /= length;
    return keys;
}

void OnFootJoystick::update() {
    const Vec2 a = current_axes();
    // The store ignores a value it already holds, so a joystick at rest causes no saves.
    Prefs& prefs = engine().prefs();
    prefs.set_float(kJoyStickValX, a.x);
    prefs.set_float(kJoyStickValY, a.y);
}

void OnFootControl::read_axes(float& h, float& v) {
    const Prefs& prefs = engine().prefs();
    h = prefs.get_float(kJoyStickValX, 0.0f);
    v = prefs.get_float(kJoyStickValY, 0.0f);
}

}  // namespace kerb
