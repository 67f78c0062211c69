/*
 * Turns key and axis reports from the host into state that game code can poll during a frame.
 * set_key keeps the held keys and the marks for keys that went down or up. Axes and buttons store
 * only bindings and host values, and work out their answer from those keys when asked. end_frame
 * has to close each frame, or the marks would carry over into the next one.
 */
#include "engine/input.hpp"

#include <algorithm>

namespace kerb {

void Input::set_key(std::string_view name, bool down) {
    auto it = held_.find(name);
    if (down) {
        if (auto late = release_after_frame_.find(name); late != release_after_frame_.end()) {
            // Down again before its tap was seen: simply held from here on.
            release_after_frame_.erase(late);
        } else if (it == held_.end()) {
            // Only a key that is not yet held gets the pressed mark, so a repeated down report for
            // a held key changes nothing.
            held_.emplace(name);
            pressed_.emplace(name);
        }
    } else if (it != held_.end()) {
        // A slow frame (5 fps on a phone's browser) holds a whole tap between two of them;
        // game code that polls `key` would never see it, so it is held through this frame.
        if (pressed_.count(name) != 0) {
            release_after_frame_.emplace(name);
            return;
        }
        held_.erase(it);
        released_.emplace(name);
    }
}

bool Input::key(std::string_view name) const { return held_.find(name) != held_.end(); }
bool Input::key_down(std::string_view name) const { return pressed_.find(name) != pressed_.end(); }
bool Input::key_up(std::string_view name) const { return released_.find(name) != released_.end(); }

void Input::bind_axis(std::string name, std::vector<std::string> negative, std::vector<std::string> positive) {
    axis_bindings_[std::move(name)] = Binding{std::move(negative), std::move(positive)};
}

void Input::set_axis(std::string_view name, float value) {
    value = std::clamp(value, -1.0f, 1.0f);
    auto it = axes_.find(name);
    if (it == axes_.end())
        axes_.emplace(std::string(name), value);
    else
        it->second = value;
}

float Input::axis(std::string_view name) const {
    if (auto it = axes_.find(name); it != axes_.end() && it->second != 0.0f) return it->second;
    auto b = axis_bindings_.find(name);
    if (b == axis_bindings_.end()) return 0.0f;
    auto any = [this](const std::vector<std::string>& keys) {
        return std::any_of(keys.begin(), keys.end(), [this](const std::string& k) { return key(k); });
    };
    // Opposite sides cancel out: one key held on each gives 1 - 1 = 0. Several keys held on one
    // side still count as 1.
    return (any(b->second.positive) ? 1.0f : 0.0f) - (any(b->second.negative) ? 1.0f : 0.0f);
}

void Input::bind_button(std::string name, std::vector<std::string> keys) { button_bindings_[std::move(name)] = std::move(keys); }

bool Input::button(std::string_view name) const {
    auto b = button_bindings_.find(name);
    // An unbound name is read as a key name. A button bound to an empty list is found here, so it
    // reads as up and does not fall back.
    if (b == button_bindings_.end()) return key(name);
    return std::any_of(b->second.begin(), b->second.end(), [this](const std::string& k) { return key(k); });
}

bool Input::button_down(std::string_view name) const {
    auto b = button_bindings_.find(name);
    if (b == button_bindings_.end()) return key_down(name);
    return std::any_of(b->second.begin(), b->second.end(), [this](const std::string& k) { return key_down(k); });
}

void Input::end_frame() {
    pressed_.clear();
    released_.clear();
    // Runs after the clearing, so that the up marks added here last through the next frame;
    // cleared afterwards, key_up would miss the end of a tap.
    for (const std::string& name : release_after_frame_) {
        held_.erase(name);
        released_.insert(name);
    }
    release_after_frame_.clear();
}

}  // namespace kerb
