/*
 * Feeds keyboard, mouse, touch and controller input from SDL into the engine's input state and its
 * UI pointers. Key and button changes reach physical_key() from handle(), and it passes each real
 * change on to the engine, to the key's aliases and to on-screen controls. Controller axes and the
 * accelerometer are polled in update() instead. The set of held names is shared state: widget
 * presses, the tilt keys and release_all() all work from it. Pointer positions go through the view
 * last given to set_view(), so that has to follow the window.
 */
#include "app/desktop/input_mapper.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/engine.hpp"

namespace kerb {

std::string key_name(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    // The cast matters for key names with non-ASCII bytes: std::tolower is undefined for negative
    // values.
    for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Upright (0 degrees) gives (0, -1, 0); 30 degrees to the right gives about (0.5, -0.87, 0).
Vec3 tilt_reading(float degrees) {
    const float r = glm::radians(degrees);
    return {std::sin(r), -std::cos(r), 0.0f};
}

// The axes are swapped as well as negated: a controller lying flat and still reads about (0, 9.81,
// 0), which becomes (0, 0, -1).
Vec3 pad_reading(const float a[3]) {
    // SDL reports the push that holds the controller up; the phone reports gravity.
    return Vec3(-a[0], a[2], -a[1]) / SDL_STANDARD_GRAVITY;
}

// Reads the bindings from the member, since the parameter has been moved from by then. The engine
// is kept as a pointer and must outlive the mapper.
InputMapper::InputMapper(Engine& engine, InputBindings bindings) : engine_(&engine), bindings_(std::move(bindings)) {
    for (const auto& a : bindings_.axes) engine.input().bind_axis(a.axis, a.negative, a.positive);
    for (const auto& [name, keys] : bindings_.buttons) engine.input().bind_button(name, keys);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) open_pad(i);
}

InputMapper::~InputMapper() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

Vec2 InputMapper::to_canvas(float x, float y) const { return view_.window_to_canvas({x, y}); }

void InputMapper::key(const std::string& name, bool down) { engine_->input().set_key(name, down); }

// The one way in for keys and controller buttons. Calls that change nothing stop here, which keeps
// the alias counts balanced: a second press without a release between would raise a count that a
// single release could not bring back to 0.
void InputMapper::physical_key(const std::string& name, bool down) {
    if (name.empty()) return;
    const bool was = physical_.count(name) != 0;
    if (was == down) return;
    if (down)
        physical_.insert(name);
    else
        physical_.erase(name);
    // The held set is already up to date here; widget_key() relies on that to tell whether the key
    // just released was the last one.
    key(name, down);
    if (auto it = bindings_.aliases.find(name); it != bindings_.aliases.end()) {
        for (const std::string& target : it->second) {
            // With two keys standing for "escape", the first press takes the count from 0 to 1 and
            // presses it, and the second makes it 2 without a further press. The first release
            // leaves 1, and the next one reaches 0 and lets go.
            int& holds = alias_holds_[target];
            holds += down ? 1 : -1;
            // The target key is held while any of its sources is, and the key itself is not
            // also held for real.
            if (physical_.count(target) == 0) {
                if (down && holds == 1) key(target, true);
                if (!down && holds == 0) key(target, false);
            }
        }
    }
    widget_key(name, down);
}

// Each binding has at most one press at a time, under its own pointer id: the binding at index 2
// uses 1002. Further keys of the same binding neither press again nor let go while another of its
// keys is held.
void InputMapper::widget_key(const std::string& name, bool down) {
    for (std::size_t i = 0; i < bindings_.widgets.size(); ++i) {
        const auto& w = bindings_.widgets[i];
        if (std::find(w.keys.begin(), w.keys.end(), name) == w.keys.end()) continue;
        const bool any_held = std::any_of(w.keys.begin(), w.keys.end(), [&](const std::string& k) { return physical_.count(k) != 0; });
        auto held = widget_presses_.find(i);
        if (down && held == widget_presses_.end()) {
            for (const std::string& target : w.widgets) {
                GameObject* o = engine_->find(target);
                const UIRect* r = o ? o->get_component<UIRect>() : nullptr;
                // A target without an object or a UIRect is passed over for the next one. If none
                // fits, nothing is recorded and the release has nothing to undo.
                if (!r) continue;
                // The centre as drawn, so a rotated or scaled control is hit where it shows.
                const Rect rect = r->canvas_rect();
                const Vec2 at = widget_placement(*o).apply(rect.center());
                const int pointer = kKeyPointerBase + static_cast<int>(i);
                engine_->ui().pointer_down(pointer, at);
                // The position is kept so the release lands where the press did, even if the
                // control has moved or gone since.
                widget_presses_[i] = {pointer, at};
                break;
            }
        } else if (!down && !any_held && held != widget_presses_.end()) {
            engine_->ui().pointer_up(held->second.first, held->second.second);
            widget_presses_.erase(held);
        }
    }
}

void InputMapper::open_pad(int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (!pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL also announces controllers that were there at start-up, which the constructor has opened
    // already. Opening is reference-counted, so this close gives back just the extra reference.
    if (pads_.count(id)) {
        SDL_GameControllerClose(pad);
        return;
    }
    // SDL leaves sensors off until asked; update() reads only those that were enabled here.
    if (SDL_GameControllerHasSensor(pad, SDL_SENSOR_ACCEL)) SDL_GameControllerSetSensorEnabled(pad, SDL_SENSOR_ACCEL, SDL_TRUE);
    pads_[id] = pad;
}

// Lets go of the buttons through physical_key() so that their aliases and widget presses end too.
// Axes need no reset: the next update() no longer reads this controller.
void InputMapper::close_pad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)))
            physical_key(std::string("pad_") + n, false);
    SDL_GameControllerClose(it->second);
    pads_.erase(it);
}

bool InputMapper::handle(const SDL_Event& e) {
    UiSystem& ui = engine_->ui();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat counts as used but changes nothing, as the key is held already.
            if (e.key.repeat) return true;
            physical_key(key_name(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            return true;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can make mouse events out of touches; they are skipped because the finger events
            // below already drive a pointer.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            mouse_down_ = true;
            ui.pointer_down(kMousePointer, to_canvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return false;
            ui.pointer_move(kMousePointer, to_canvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_) return false;
            mouse_down_ = false;
            ui.pointer_up(kMousePointer, to_canvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so they are scaled to window
            // coordinates first.
            const Vec2 at = to_canvas(e.tfinger.x * view_.window.x, e.tfinger.y * view_.window.y);
            auto it = fingers_.find(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                // A finger that goes down again without having been lifted ends its old pointer
                // first, so none stays pressed.
                if (it != fingers_.end()) ui.pointer_up(it->second, at);
                // Takes the lowest free id: with 0 and 2 in use, a new finger gets 1.
                int id = 0;
                while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
                fingers_[e.tfinger.fingerId] = id;
                ui.pointer_down(id, at);
            } else if (it != fingers_.end()) {
                if (e.type == SDL_FINGERMOTION) {
                    ui.pointer_move(it->second, at);
                } else {
                    ui.pointer_up(it->second, at);
                    fingers_.erase(it);
                }
            }
            return true;
        }
        // The two device events carry different numbers: a device index when added, an instance id
        // when removed.
        case SDL_CONTROLLERDEVICEADDED: open_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: close_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button)))
                physical_key(std::string("pad_") + n, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all();
            return false;
        default: return false;
    }
}

void InputMapper::release_all() {
    // Works on a copy, because physical_key() erases from the set during the loop.
    const std::vector<std::string> held(physical_.begin(), physical_.end());
    for (const std::string& k : held) physical_key(k, false);
    UiSystem& ui = engine_->ui();
    if (mouse_down_) ui.pointer_up(kMousePointer, {-1, -1});
    mouse_down_ = false;
    for (auto& [finger, id] : fingers_) ui.pointer_up(id, {-1, -1});
    fingers_.clear();
}

void InputMapper::update(double real_dt) {
    Input& in = engine_->input();
    // Sticks and triggers: the largest deflection among the controllers wins.
    const float dz = bindings_.pad_dead_zone;
    for (const auto& a : bindings_.pad_axes) {
        float best = 0;
        // A named pair, not a structured binding: clang before 16 cannot capture those.
        for (const auto& entry : pads_) {
            SDL_GameController* const pad = entry.second;
            auto read = [&](const std::string& name) {
                if (name.empty()) return 0.0f;
                const SDL_GameControllerAxis ax = SDL_GameControllerGetAxisFromString(name.c_str());
                if (ax == SDL_CONTROLLER_AXIS_INVALID) return 0.0f;
                const float v = static_cast<float>(SDL_GameControllerGetAxis(pad, ax)) / 32767.0f;
                const float m = std::abs(v);
                // Travel past the dead zone is stretched back to the full range, so there is no
                // jump at its edge: with 0.15, a deflection of 0.575 gives (0.575 - 0.15) / 0.85 =
                // 0.5. The cap covers -32768, which divides to slightly beyond -1.
                return m <= dz ? 0.0f : std::copysign(std::min(1.0f, (m - dz) / (1.0f - dz)), v);
            };
            const float v = read(a.positive) - read(a.negative);
            if (std::abs(v) > std::abs(best)) best = v;
        }
        // Only a controller that moved takes the axis; at rest the keys rule it again.
        if (best != 0.0f || pad_axes_set_.count(a.axis)) in.set_axis(a.axis, best);
        // Remembers which axes were deflected, so a return to rest is written once as 0 before the
        // axis is left alone.
        if (best != 0.0f)
            pad_axes_set_.insert(a.axis);
        else
            pad_axes_set_.erase(a.axis);
    }

    // The accelerometer: a controller's motion sensor where there is one, else the tilt keys.
    for (auto& [id, pad] : pads_) {
        if (!SDL_GameControllerIsSensorEnabled(pad, SDL_SENSOR_ACCEL)) continue;
        float data[3] = {0, 0, 0};
        if (SDL_GameControllerGetSensorData(pad, SDL_SENSOR_ACCEL, data, 3) == 0) {
            in.set_acceleration(pad_reading(data));
            // The first sensor that answers settles the reading, and the tilt keys are not looked
            // at in that frame.
            return;
        }
    }
    auto held = [&](const std::vector<std::string>& keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return physical_.count(k) != 0; });
    };
    // Holding both directions cancels out to level.
    const float target = (held(bindings_.tilt_right) ? bindings_.tilt_degrees : 0.0f) - (held(bindings_.tilt_left) ? bindings_.tilt_degrees : 0.0f);
    const float step = bindings_.tilt_speed * static_cast<float>(real_dt);
    // Snapping to the target prevents overshoot and brings the tilt back to exactly 0, which the
    // test below depends on. At 240 degrees per second and 60 frames per second a step is 4
    // degrees, so 60 degrees take 15 frames.
    if (std::abs(target - tilt_) <= step)
        tilt_ = target;
    else
        tilt_ += std::copysign(step, target - tilt_);
    // The keys hold the phone only while they tilt it (and once more as it comes back level),
    // so a reading set by other means (a script) stands while they are left alone.
    if (tilt_ != 0.0f || tilt_written_ != 0.0f) in.set_acceleration(tilt_reading(tilt_));
    tilt_written_ = tilt_;
}

}  // namespace kerb
