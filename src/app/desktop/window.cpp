#include "app/desktop/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string_view>

namespace kerb {

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(const WindowOptions& options, std::string& error) {
    struct Attempt {
        int profile, major, minor;
        bool gles;
    };
    // KERB_GL=es asks for the phones' OpenGL ES first, to try the renderer as it runs there.
    const char* which = std::getenv("KERB_GL");
    const bool es_first = which && std::string_view(which) == "es";
    const Attempt core{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, es{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true};
    const Attempt attempts[] = {es_first ? es : core, es_first ? core : es};
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    for (const Attempt& a : attempts) {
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
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!context_) {
        error = "no OpenGL 3.3 or OpenGL ES 3.0 context: " + error;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Adaptive sync where the driver has it, else plain vsync.
    if (options.vsync) {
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

Vec2 Window::drawable_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

const char* Window::shader_header() const {
    return gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
                 : "#version 330 core\n";
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace kerb
