/*
 * Creates an SDL window with an OpenGL context, trying two kinds of context in turn, and wraps the
 * window's size, buffer swap, full-screen state and icon. Window::open has to succeed first: until
 * then sizes are zero, and swaps and full-screen changes do nothing. The kind of context that
 * worked is remembered and decides the header that shaders must start with. Two free functions
 * classify SDL events without touching a window.
 */
#include "app/desktop/window.hpp"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string_view>

#include "app/desktop/gl.hpp"

namespace kerb {

Window::~Window() {
    // The context goes before the window it was created for.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(const WindowOptions& options, std::string& error) {
    struct Attempt {
        int profile, major, minor;
        bool gles;
    };
    // KERB_GL=es asks for the phones' OpenGL ES first, to try the renderer as it runs there.
    // A browser has only that: OpenGL ES 3.0 is WebGL 2.
#ifdef __EMSCRIPTEN__
    const bool es_first = true;
#else
    const char* which = std::getenv("KERB_GL");
    const bool es_first = which && std::string_view(which) == "es";
#endif
    const Attempt core{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, es{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true};
    const Attempt attempts[] = {es_first ? es : core, es_first ? core : es};
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    for (const Attempt& a : attempts) {
        // SDL keeps these attributes globally and reads them when the window is created, so each
        // attempt clears the previous one's values and sets its own before SDL_CreateWindow.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_) {
            gles_ = a.gles;
            break;
        }
        error = SDL_GetError();
        // This window was made for the attempt that failed, so the next attempt creates another.
        // Nulling the pointer keeps the destructor from destroying it again if no attempt
        // succeeds.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    // At this point the error holds the reason from the last attempt only.
    if (!context_) {
        error = "no OpenGL 3.3 or OpenGL ES 3.0 context: " + error;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Adaptive sync where the driver has it, else plain vsync.
    if (options.vsync) {
        // An interval of -1 asks for adaptive sync; a nonzero result means it was refused.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    return true;
}

Vec2 Window::size() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// At a display scale of 2, a 1280 by 720 window gives 2560 by 1440 here.
Vec2 Window::drawable_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

const char* Window::shader_header() const {
    // GLSL ES has no default precision for floats in fragment shaders, nor for sampler2DShadow, so
    // the ES header declares them.
    return gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
                 : "#version 330 core\n";
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void Window::set_fullscreen(bool on) {
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this test covers both
// modes.
bool Window::fullscreen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

bool Window::set_icon(const Pixels& icon, std::string& error) {
    if (!window_) return error = "no window", false;
    // The row copies below rely on this exact size: a 32 by 32 icon needs 4096 bytes.
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return error = "the icon has no pixels", false;
    // SDL takes rows top first.
    const std::size_t row = static_cast<std::size_t>(icon.width) * 4;
    std::vector<unsigned char> top_first(icon.rgba.size());
    // With a height of 32, row 0 is taken from row 31 and row 31 from row 0.
    for (int y = 0; y < icon.height; ++y)
        std::memcpy(top_first.data() + static_cast<std::size_t>(y) * row, icon.rgba.data() + static_cast<std::size_t>(icon.height - 1 - y) * row, row);
    // The surface points into top_first instead of copying it, so the vector has to outlive the
    // surface.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(top_first.data(), icon.width, icon.height, 32, static_cast<int>(row), SDL_PIXELFORMAT_RGBA32);
    if (!surface) return error = SDL_GetError(), false;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
    return true;
}

bool is_fullscreen_key(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN) return false;
    const SDL_Keycode k = e.key.keysym.sym;
    return k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) != 0);
}

// An empty result differs from false, so callers must test for a value before reading it.
std::optional<bool> background_change(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) return false;
    if (e.type == SDL_APP_WILLENTERBACKGROUND) return true;
    if (e.type == SDL_APP_DIDENTERFOREGROUND) return false;
    return std::nullopt;
}

}  // namespace kerb
