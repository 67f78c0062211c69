#pragma once
// Turns SDL's events into the engine's input model: keys by name, the axes, the UI pointer
// (mouse and every touch), on-screen controls pressed from keys and controller buttons, and
// the accelerometer from a controller's motion sensor or from the tilt keys.

#include <SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/canvas_view.hpp"
#include "app/desktop/input_bindings.hpp"

namespace kerb {

class Engine;

/// Pointer ids, all non-negative (widgets take a negative id for "no pointer"): touches count
/// from 0 in the order fingers go down, the mouse's left button is 100, and keys that hold an
/// on-screen control use 1000 and up.
inline constexpr int kMousePointer = 100;
inline constexpr int kKeyPointerBase = 1000;

/// The engine's name of an SDL key: SDL's name in lower case with spaces as underscores
/// ("Left Shift" -> "left_shift", "Escape" -> "escape", "A" -> "a"); "" for unknown keys.
std::string key_name(SDL_Keycode key);

/// The accelerometer reading, in g, of a phone held upright in landscape and turned `degrees`
/// clockwise (to the right) like a steering wheel: x grows to the right.
Vec3 tilt_reading(float degrees);

/// A controller's accelerometer (SDL: m/s^2, +x right, +y out of its face, +z towards the
/// player) as a phone lying with its screen where the controller's face is.
Vec3 pad_reading(const float sdl_accel[3]);

class InputMapper {
public:
    InputMapper(Engine& engine, InputBindings bindings);
    ~InputMapper();
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;

    /// Where the canvas sits in the window (window coordinates as SDL reports them).
    void set_view(const CanvasView& view) { view_ = view; }

    /// One SDL event. Returns false for events it does not use.
    bool handle(const SDL_Event& event);
    /// Once a frame, before the engine's frame: controller axes and the accelerometer.
    void update(double real_dt);
    /// Lets go of everything held (the window lost focus).
    void release_all();

    /// Controllers open now.
    std::size_t controllers() const { return pads_.size(); }

private:
    void key(const std::string& name, bool down);
    void physical_key(const std::string& name, bool down);
    void widget_key(const std::string& name, bool down);
    void open_pad(int device_index);
    void close_pad(SDL_JoystickID id);
    Vec2 to_canvas(float window_x, float window_y) const;

    Engine* engine_;
    InputBindings bindings_;
    CanvasView view_;
    std::set<std::string, std::less<>> physical_;          // keys and pad buttons held
    std::map<std::string, int, std::less<>> alias_holds_;  // alias target -> sources held
    std::map<std::size_t, std::pair<int, Vec2>> widget_presses_;  // binding -> pointer, where
    std::map<SDL_FingerID, int> fingers_;
    bool mouse_down_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    std::set<std::string> pad_axes_set_;
    float tilt_ = 0;          // degrees, from the tilt keys
    float tilt_written_ = 0;  // the tilt last handed to the engine
};

}  // namespace kerb
