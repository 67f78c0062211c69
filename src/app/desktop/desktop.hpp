#pragma once
// The desktop player: the game in a window. Opens SDL2 and OpenGL, draws the active camera's
// view and the UI canvas (shaped like the window), maps mouse, touch, keyboard, game
// controllers and motion sensors to the engine's input, plays the engine's voices, opens web
// addresses in the browser, and can draw into a PNG with no display at all. F11 or Alt+Enter
// switches full screen; losing the focus while playing tells the game it is in the background
// (a level being driven pauses), as a phone app sent away would.
//
//   kerb::Engine engine;
//   kerb::prepare_game(engine, content_dir, error);   // the runner library's set-up
//   engine.prefs().open(save_file);
//   return kerb::run_desktop(engine, options);

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

class Engine;
class SceneRenderer;

struct DesktopOptions {
    /// Scene to open; "" the build's first scene.
    std::string scene;
    /// Starts full screen (desktop-sized, borderless); F11 or Alt+Enter switches at any time.
    bool fullscreen = false;
    int width = 1280;   ///< window size, pixels (default 1280 x 720)
    int height = 720;
    bool vsync = true;
    /// Share of the window's width and height the 3-D view is drawn at, 0.25 to 1 (the UI is
    /// always drawn at full size). 0 (the default): 1, lowered step by step down to 0.5 under
    /// software OpenGL while frames take longer than 1/60 s, raised again when they are quick;
    /// runs of a set length always draw at 1.
    float render_scale = 0;
    /// Opens the sound device (default on; runs that write a screenshot are always silent).
    bool sound = true;
    /// Writes a PNG of frame `frames` there and quits; works with no display.
    std::string screenshot;
    /// Frames to run before quitting (0: until the player quits). With a screenshot, 0 means 1.
    /// After a scenario, the frames that follow it.
    int frames = 0;
    /// input.json, fonts, textures (the scenes come through the engine's loader).
    std::filesystem::path content_dir;
    /// A scenario script (as the headless runner takes) played in the window first; its frames
    /// are drawn. With a screenshot, the picture is taken when it ends.
    std::filesystem::path scenario;
    /// The autopilot drives each level that has a route, for the player to watch; its
    /// reports go to standard error (default off).
    bool autopilot = false;
};

/// True when a window can be shown: an X or Wayland display, or a video driver chosen on
/// purpose in SDL_VIDEODRIVER other than the offscreen and dummy ones.
bool display_available();

class DesktopPlayer {
public:
    explicit DesktopPlayer(Engine& engine);
    ~DesktopPlayer();
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;

    /// Opens SDL, the window, the renderers, the sound device (not for screenshots: such runs
    /// are silent) and the input. `offscreen` draws with no display (SDL's offscreen driver).
    bool open(const DesktopOptions& options, bool offscreen, std::string& error);

    /// Handles the pending window events. False once the player asked to quit (the window
    /// closed, or the game called quit). In the browser the first press opens the sound.
    bool pump();
    /// Opens the sound now if it waits for the player's first press (the browser's): called
    /// from the page's own handler of that press, where a browser lets sound start at once.
    void open_waiting_sound();
    /// One frame of `real_dt` seconds: input, the engine's frame, sound, drawing (no swap).
    void frame(double real_dt);
    /// Shader variants of both renderers not built yet. Each frame of a background load
    /// (see Engine::loading_in_background) builds one, after drawing: what the first frame
    /// needs is built for it, the rest behind the loading screen, before a drive needs them.
    std::size_t shaders_to_build() const;
    /// Draws the scene and the UI as they are, without running the game.
    void draw();
    /// Shows the frame.
    void present();
    /// Showing a frame waits for the display's refresh.
    bool vsync_active() const;
    /// Saves the frame just drawn (call before `present`).
    bool capture(const std::filesystem::path& png, std::string& error);
    /// Waits until the GPU has finished the frame (timing).
    void finish();

    /// Where the last `frame` spent its time, seconds of wall clock: the game (input and the
    /// engine's frame) and the drawing commands (the GPU may still be working on them).
    struct FrameTimes {
        double game = 0;
        double draw = 0;
    };
    const FrameTimes& frame_times() const;

    /// Where the last `open` spent its time, seconds of wall clock, step by step in order:
    /// "sdl" (SDL's video), "context" (the window and its OpenGL context), "icon", "font"
    /// (waiting for the font, rasterised meanwhile), "ui" and "scene" (the renderers, their
    /// first shaders included), "input", "textures" (waiting for the names of the first
    /// scene's textures, read from its files while the rest opened; they are painted meanwhile).
    struct OpenStep {
        const char* name;
        double seconds;
    };
    const std::vector<OpenStep>& open_steps() const;

    /// Window size in pixels.
    Vec2 drawable_size() const;
    /// Draw counts of the last frame.
    int draws() const;
    std::size_t triangles() const;
    /// The last frame showed the 3-D picture before it again (nothing in it moved).
    bool scene_reused() const;
    /// The 3-D renderer, once open (benchmarks: its counts of fragments).
    SceneRenderer& scene_renderer();
    /// The 3-D render scale the next frame is drawn at.
    float render_scale() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A save file of a run's own in a fresh temporary folder, removed with the folder when the
/// object goes: runs of a set length save there, so they never touch the player's progress.
class ScratchSave {
public:
    ScratchSave() = default;
    ~ScratchSave();
    ScratchSave(const ScratchSave&) = delete;
    ScratchSave& operator=(const ScratchSave&) = delete;
    /// Makes the folder; false with the reason when there is no temporary folder to use.
    bool make(std::string& error);
    /// The save file in it (empty before `make`).
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path dir_, file_;
};

/// True for runs of a set length (a screenshot, a frame count or a scenario): they step the
/// clock by exactly 1/60 s a frame, and should save to a file of their own rather than the
/// player's.
bool is_set_length_run(const DesktopOptions& options);

/// Runs the game in a window on an engine set up with the game's content and save file:
/// starts `options.scene` (or the build's first), plays the scenario if any, then runs until
/// the player quits (or for `options.frames`), saving the preferences on the way out. Returns
/// the process exit code: 0; 1 with a one-line message on standard error when it cannot run
/// (no display without a screenshot, no OpenGL, the scene does not load) or a scenario
/// expectation failed; 2 for a scenario that cannot be read or run.
int run_desktop(Engine& engine, const DesktopOptions& options);

}  // namespace kerb
