#pragma once
// The game's window and its OpenGL context (SDL2). OpenGL 3.3 core is asked for first, then
// OpenGL ES 3.0 (the other way round with KERB_GL=es); the shaders are written for both.

#include <optional>
#include <string>

#include "app/desktop/textures.hpp"
#include "engine/math.hpp"

struct SDL_Window;
union SDL_Event;

namespace kerb {

struct WindowOptions {
    std::string title = "Kerbside";
    int width = 1280;   ///< pixels (default 1280)
    int height = 720;   ///< pixels (default 720)
    bool fullscreen = false;  ///< desktop-sized borderless full screen
    bool vsync = true;        ///< wait for the display's refresh on swap (default on)
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and makes its context current; SDL's video must be initialised.
    bool open(const WindowOptions& options, std::string& error);

    SDL_Window* handle() const { return window_; }
    /// Size in the OS's window coordinates (what mouse and touch report).
    Vec2 size() const;
    /// Size of the framebuffer in pixels (larger than `size` on high-density displays).
    Vec2 drawable_size() const;
    /// The context is OpenGL ES rather than desktop OpenGL.
    bool gles() const { return gles_; }
    /// "#version ..." line and precision statements to put before a shader's body.
    const char* shader_header() const;
    void swap();

    /// Desktop-sized borderless full screen, or back to the window it was.
    void set_fullscreen(bool on);
    bool fullscreen() const;
    /// The icon the desktop shows for the window (RGBA, rows bottom first). False with SDL's
    /// reason when it cannot be made.
    bool set_icon(const Pixels& icon, std::string& error);

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
};

/// The keys that switch between full screen and a window: F11, or Enter with Alt held. True
/// for their key-down events, auto-repeats included (those switch nothing but are theirs).
bool is_fullscreen_key(const SDL_Event& event);

/// What an event says of the game being in the background: true when the window loses the
/// focus or the app is about to be sent away (phones), false when it is back; nothing for
/// every other event.
std::optional<bool> background_change(const SDL_Event& event);

}  // namespace kerb
