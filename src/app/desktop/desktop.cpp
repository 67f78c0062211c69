#include "app/desktop/desktop.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/desktop/audio_output.hpp"
#include "app/desktop/canvas_view.hpp"
#include "app/desktop/font_atlas.hpp"
#include "app/desktop/gl.hpp"
#include "app/desktop/input_bindings.hpp"
#include "app/desktop/input_mapper.hpp"
#include "app/desktop/render_scale.hpp"
#include "app/desktop/scene_renderer.hpp"
#include "app/desktop/screenshot.hpp"
#include "app/desktop/textures.hpp"
#include "app/desktop/ui_renderer.hpp"
#include "app/desktop/url_opener.hpp"
#include "app/desktop/window.hpp"
#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "game/autopilot/autopilot.hpp"

namespace kerb {

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL for the player's lifetime: video (with events and controllers), and audio when asked.
class SdlSession {
public:
    bool start(bool offscreen, std::string& error) {
        if (offscreen && !env_set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Touches are the UI's pointers on their own; they must not also move the mouse.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = SDL_GetError();
            return false;
        }
        started_ = true;
        // Controllers are optional: a machine without joystick support still plays.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
        return true;
    }
    ~SdlSession() {
        if (started_) SDL_Quit();
    }

private:
    bool started_ = false;
};

bool headless_driver() {
    const char* d = SDL_GetCurrentVideoDriver();
    return d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0);
}

constexpr const char* kNeedsDisplay =
    "kerbside: needs a display to open its window (no DISPLAY or WAYLAND_DISPLAY); run `kerbside --headless` "
    "instead, or add `--screenshot FILE` to draw offscreen";

}  // namespace

bool display_available() {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && *d)
        return std::strcmp(d, "offscreen") != 0 && std::strcmp(d, "dummy") != 0;
    return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
}

struct DesktopPlayer::Impl {
    explicit Impl(Engine& e) : engine(&e) {}
    Engine* engine;
    SdlSession sdl;
    Window window;
    FontAtlas font;
    std::unique_ptr<TextureLibrary> textures;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<InputMapper> input;
    AudioOutput audio;
    bool sound_waits_for_press = false;  // the browser's: see open
    UrlOpener urls;
    bool quit = false;
    // Play (not a set-length run) pauses the level when the window loses the focus.
    bool pause_in_background = false;
    int sleep_timeout = Host::kSystemSetting;
    DesktopPlayer::FrameTimes times;
    std::vector<DesktopPlayer::OpenStep> open_steps;
    // Sets the render scale in play under software OpenGL (absent otherwise).
    std::optional<RenderScaleGovernor> governor;

    void open_sound() {
        std::string why;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !audio.open(why))
            std::fprintf(stderr, "kerbside: no sound (%s)\n", why.empty() ? SDL_GetError() : why.c_str());
    }

    // The canvas takes the framebuffer's shape; pointers arrive in window coordinates, which
    // differ from pixels on high-density displays.
    void fit_canvas() {
        engine->ui().set_screen_size(window.drawable_size());
        const Vec2 size = window.size();
        input->set_view(CanvasView::fit(engine->ui().canvas_size(), size.x, size.y));
    }
};

DesktopPlayer::DesktopPlayer(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

DesktopPlayer::~DesktopPlayer() {
    if (impl_) impl_->engine->host().on_open_url = nullptr;
}

bool DesktopPlayer::open(const DesktopOptions& options, bool offscreen, std::string& error) {
    Impl& p = *impl_;
    // The font is rasterised on a thread of its own while SDL and OpenGL start up: the two
    // are about as long, and the UI needs both only once the renderers are made. A browser
    // page has no threads, so there it is rasterised when first waited for.
#ifdef __EMSCRIPTEN__
    constexpr auto font_launch = std::launch::deferred;
#else
    constexpr auto font_launch = std::launch::async;
#endif
    // The game's sounds are made when a scene first needs them, and ahead on a thread of the
    // lowest priority from now on: with a second processor they are ready before the first
    // level (or the menu's music) asks; with one, the game's thread makes what it needs itself.
    p.engine->audio().make_clips_ahead();
    // The first scene's textures are painted on a thread of their own from here, while the
    // driver starts up, so its first frame only uploads them. The scene's files are read
    // there to learn their names (the type registry only is read meanwhile, and open returns
    // once they are known, before any scene loads).
    p.textures = std::make_unique<TextureLibrary>(options.content_dir);
    if (const std::string first = !options.scene.empty() ? options.scene : p.engine->build_scenes().empty() ? std::string() : p.engine->build_scenes().front();
        !first.empty()) {
        p.textures->paint_ahead([engine = p.engine, loader = SceneLoader(options.content_dir), first] {
            std::vector<std::string> names = loader.field_strings(*engine, first, {{"MeshRenderer", "texture"}, {"Image", "sprite"}});
            // The UI's own shapes are drawn without a texture.
            std::erase_if(names, [](const std::string& n) { return is_drawn_shape(n); });
            return names;
        });
    }
    p.open_steps.clear();
    auto step_start = std::chrono::steady_clock::now();
    auto step = [&p, &step_start](const char* name) {
        const auto now = std::chrono::steady_clock::now();
        p.open_steps.push_back({name, std::chrono::duration<double>(now - step_start).count()});
        step_start = now;
    };
    std::string font_error;
    std::future<bool> font_loaded = std::async(font_launch, [&p, &options, &font_error] {
        return p.font.load(FontAtlas::default_paths(options.content_dir, false), FontAtlas::default_paths(options.content_dir, true), font_error,
                           FontAtlas::packed_path(options.content_dir));
    });
    if (!p.sdl.start(offscreen, error)) {
        error = "cannot start SDL video: " + error;
        return false;
    }
    step("sdl");
    WindowOptions wo;
    wo.width = std::max(options.width, 64);
    wo.height = std::max(options.height, 64);
    wo.fullscreen = options.fullscreen;
    wo.vsync = options.vsync && !offscreen;
    if (!p.window.open(wo, error)) {
        error = "cannot open the window: " + error;
        return false;
    }
    step("context");
    p.ui = std::make_unique<UiRenderer>(p.font, *p.textures);
    p.scene = std::make_unique<SceneRenderer>(p.font, *p.textures);
#ifdef __EMSCRIPTEN__
    // A browser's GPU process compiles the shaders while the page goes on (the font, the
    // input, the first scene): all of them are started now, and each is waited for where it
    // is checked or first drawn with. A desktop driver compiles as it is asked, so there they
    // are built one at a time, when needed or ahead while a scene loads.
    p.ui->start_shaders(p.window.shader_header());
    p.scene->start_shaders(p.window.shader_header());
#endif
#ifndef __EMSCRIPTEN__
    // The game's own icon; without it the window still opens, with the desktop's default. A
    // page has its own (index.html), and SDL sets none in a browser.
    Pixels icon;
    if (std::string why; !load_image_file(options.content_dir / "icons" / "kerbside.png", icon, why) || !p.window.set_icon(icon, why))
        std::fprintf(stderr, "kerbside: no window icon (%s)\n", why.c_str());
#endif
    p.pause_in_background = !is_set_length_run(options);
    step("icon");
    if (!font_loaded.get()) {
        error = "cannot load the UI font: " + font_error;
        return false;
    }
    step(p.font.from_packed() ? "font (packed)" : "font");
    if (!p.ui->init(p.window.shader_header(), error)) {
        error = "UI shaders: " + error;
        return false;
    }
    step("ui");
    if (!p.scene->init(p.window.shader_header(), p.ui->font_texture(), error)) {
        error = "scene shaders: " + error;
        return false;
    }
    step("scene");
    if (options.render_scale > 0) {
        p.scene->set_render_scale(options.render_scale);
    } else if (!is_set_length_run(options)) {
        const GLubyte* renderer = glGetString(GL_RENDERER);
        if (renderer && software_renderer(reinterpret_cast<const char*>(renderer))) p.governor.emplace(1.0f);
    }

    InputBindings bindings;
    std::string why;
    if (!load_input_bindings(options.content_dir / "input.json", bindings, why)) {
        std::fprintf(stderr, "kerbside: %s; using the arrow keys and WASD only\n", why.c_str());
        bindings = fallback_input_bindings();
    }
    p.input = std::make_unique<InputMapper>(*p.engine, std::move(bindings));
    p.fit_canvas();
    step("input");
    p.textures->wait_for_names();
    step("textures");

    if (options.sound && options.screenshot.empty()) {
#ifdef __EMSCRIPTEN__
        // A page may make sound only once the player has touched it or pressed a key, and
        // the browser's audio context takes a while to make (about 250 ms in a software
        // renderer's start): the sound opens at the first press instead (pump).
        p.sound_waits_for_press = true;
#else
        p.open_sound();
#endif
    }

    p.engine->host().on_open_url = [this](const std::string& url) {
        std::string err;
        if (!impl_->urls.open(url, err)) impl_->engine->log().write(fmt::format("Cannot open {}: {}", url, err));
    };
    return true;
}

bool DesktopPlayer::pump() {
    Impl& p = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) p.quit = true;
        if (e.type == SDL_FINGERDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_KEYDOWN) open_waiting_sound();
        if (is_fullscreen_key(e)) {
            // The window's key, not the game's: Enter pressed with Alt presses no dialog button.
            if (!e.key.repeat) p.window.set_fullscreen(!p.window.fullscreen());
            continue;
        }
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
            p.fit_canvas();
        p.input->handle(e);
        // As a phone app sent to the background: what is held lets go (above), then the game
        // hears of it. Scripted runs and screenshots play on whatever the focus does.
        if (const auto background = background_change(e); background && p.pause_in_background) p.engine->set_application_paused(*background);
    }
    return !p.quit && !p.engine->host().quit_requested();
}

void DesktopPlayer::open_waiting_sound() {
    Impl& p = *impl_;
    if (!p.sound_waits_for_press) return;
    p.sound_waits_for_press = false;
    p.open_sound();
}

void DesktopPlayer::frame(double real_dt) {
    Impl& p = *impl_;
    const auto t0 = std::chrono::steady_clock::now();
    p.input->update(real_dt);
    p.engine->frame(real_dt);
    p.audio.sync(p.engine->audio());
    if (const int t = p.engine->host().sleep_timeout(); t != p.sleep_timeout) {
        p.sleep_timeout = t;
        if (t == Host::kNeverSleep)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (p.governor) p.scene->set_render_scale(p.governor->observe(real_dt));
    draw();
    if (p.engine->loading_in_background() && !p.ui->build_shader_ahead()) p.scene->build_shader_ahead();
    p.times.game = std::chrono::duration<double>(t1 - t0).count();
    p.times.draw = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
}

const DesktopPlayer::FrameTimes& DesktopPlayer::frame_times() const { return impl_->times; }

const std::vector<DesktopPlayer::OpenStep>& DesktopPlayer::open_steps() const { return impl_->open_steps; }

std::size_t DesktopPlayer::shaders_to_build() const {
    const Impl& p = *impl_;
    return (p.ui ? p.ui->shaders_to_build() : 0) + (p.scene ? p.scene->shaders_to_build() : 0);
}

void DesktopPlayer::draw() {
    Impl& p = *impl_;
    const Vec2 size = p.window.drawable_size();
    p.scene->draw(*p.engine, size);
    p.ui->draw(*p.engine, CanvasView::fit(p.engine->ui().canvas_size(), size.x, size.y));
}

void DesktopPlayer::present() { impl_->window.swap(); }

bool DesktopPlayer::vsync_active() const { return SDL_GL_GetSwapInterval() != 0; }

void DesktopPlayer::finish() { glFinish(); }

bool DesktopPlayer::capture(const std::filesystem::path& png, std::string& error) {
    const Vec2 size = impl_->window.drawable_size();
    return write_png(png, read_framebuffer(static_cast<int>(size.x), static_cast<int>(size.y)), error);
}

Vec2 DesktopPlayer::drawable_size() const { return impl_->window.drawable_size(); }
int DesktopPlayer::draws() const { return impl_->scene->stats().draws; }
std::size_t DesktopPlayer::triangles() const { return impl_->scene->stats().triangles; }
bool DesktopPlayer::scene_reused() const { return impl_->scene->stats().reused; }
SceneRenderer& DesktopPlayer::scene_renderer() { return *impl_->scene; }
float DesktopPlayer::render_scale() const { return impl_->scene->render_scale(); }

ScratchSave::~ScratchSave() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool ScratchSave::make(std::string& error) {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) return error = "no temporary folder: " + ec.message(), false;
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = base / fmt::format("kerbside-{:08x}{:08x}", rd(), rd());
        if (std::filesystem::create_directory(dir, ec)) {
            dir_ = dir;
            file_ = dir / "prefs.dat";
            return true;
        }
    }
    return error = "cannot make a folder in " + base.string(), false;
}

bool is_set_length_run(const DesktopOptions& options) {
    return !options.screenshot.empty() || options.frames > 0 || !options.scenario.empty();
}

int run_desktop(Engine& engine, const DesktopOptions& options) {
    const bool capture = !options.screenshot.empty();
    const bool display = display_available();
    if (!capture && !display) {
        std::fprintf(stderr, "%s\n", kNeedsDisplay);
        return 1;
    }
    std::string error;
    std::string script;
    if (!options.scenario.empty()) {
        std::ifstream in(options.scenario, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kerbside: cannot read the scenario %s\n", options.scenario.c_str());
            return Scenario::kMalformed;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        script = std::move(ss).str();
    }
    DesktopPlayer player(engine);
    if (!player.open(options, !display, error)) {
        std::fprintf(stderr, "kerbside: %s\n", error.c_str());
        return 1;
    }
    if (!capture && headless_driver()) {
        std::fprintf(stderr, "%s\n", kNeedsDisplay);
        return 1;
    }
    // The game's log on standard error from here on, as the headless runner shows it.
    engine.log().set_echo(true);
    if (!start_game(engine, options.scene, error)) {
        std::fprintf(stderr, "kerbside: %s\n", error.c_str());
        return 1;
    }

    // Runs of a set length step the clock by exactly 1/60 s a frame, as the headless runner
    // does, so a picture of frame N shows the same moment on every machine.
    constexpr double kStep = 1.0 / 60.0;
    const bool set_length = is_set_length_run(options);
    // A player closes full-screen ads with their close buttons; set runs let them close alone.
    MobileAds::set_scripted_runs(engine, set_length);
    int exit_code = 0;
    bool quit = false;
    if (!options.scenario.empty()) {
        Scenario scenario(engine, std::cout, std::cerr);
        scenario.set_frame_function([&] {
            if (!player.pump()) quit = true;
            player.frame(kStep);
            player.present();
        });
        exit_code = scenario.run(script, options.scenario.string());
    }
    // A watched autopilot never gives up on the clock: the player is there to take over.
    std::optional<Autopilot> pilot;
    if (options.autopilot) pilot.emplace(engine, AutopilotSettings{.time_limit = std::numeric_limits<double>::infinity()});
    std::string reported;
    const int frames = options.frames > 0 ? options.frames : (capture && options.scenario.empty() ? 1 : 0);
    auto last = std::chrono::steady_clock::now();
    // Play asked for vsync but the display gives none (a virtual display, some drivers): frames
    // are paced to 60 a second rather than spinning the processor flat out.
    const bool pace = !set_length && options.vsync && !player.vsync_active();
    bool unshown = false;  // the last frame is drawn and not yet presented
    for (int n = 1; !quit && (frames > 0 ? n <= frames : !capture) && player.pump(); ++n) {
        if (pilot) {
            pilot->step();
            if (pilot->report() != reported) {
                reported = pilot->report();
                if (!reported.empty()) std::fprintf(stderr, "kerbside: autopilot: %s\n", reported.c_str());
            }
        }
        const auto now = std::chrono::steady_clock::now();
        player.frame(set_length ? kStep : std::chrono::duration<double>(now - last).count());
        last = now;
        unshown = !(n < frames || !capture);
        if (!unshown) player.present();
        if (pace) std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    if (capture) {
        // A scenario's last frame was shown already: drawn again as it stands, so its end
        // state is in the picture. A frame the loop drew is taken as it is, not drawn twice.
        if (!unshown) player.draw();
        if (!player.capture(options.screenshot, error)) {
            std::fprintf(stderr, "kerbside: cannot save the screenshot: %s\n", error.c_str());
            if (exit_code == 0) exit_code = 1;
        }
        player.present();
    }
    engine.shutdown();
    return exit_code;
}

}  // namespace kerb
