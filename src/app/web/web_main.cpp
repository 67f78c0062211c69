// The browser host: the game on a web page (WebAssembly, WebGL 2). The same player as the
// desktop's (window, renderer, UI, input mapping, mixer; SDL2 on emscripten's HTML5 layer)
// runs its one frame function from the browser's animation frames, and this file adds what
// only a page has: the start options from the address (pre.js turns `?scene=NAME`,
// `?accepted=1` and `?nosplashwait=1` into arguments), saves kept in IndexedDB, tilt from
// `devicemotion`, the back gesture as the back key, messages on the page, and the
// `window.kerbside` probe that page tests read (the exported `kerb_web_*` functions).
//
// Saves. The store writes its file into the page's memory as on the desktop (a temporary file,
// then renamed); each completed save is then copied whole into IndexedDB by ONE `put` of the
// file's bytes in ONE readwrite transaction (pre.js, kerbStoreSave). IndexedDB commits a
// transaction entirely or not at all: a tab closed or reloaded before the commit aborts it and
// leaves the record the previous save put, complete; after the commit the new one stands. No
// save is ever written in pieces, so none can be read back torn or empty. pre.js reads the
// record back into memory before `main` runs, so the first scene already sees it.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "app/desktop/desktop.hpp"
#include "app/runner/runner.hpp"
#include "app/web/probe.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "packages/consent/consent_dialog.hpp"

namespace {

constexpr const char* kContentDir = "/content";
constexpr const char* kSaveFile = "/save/prefs.dat";

// clang-format off
EM_JS(void, page_message, (const char* text), { Module.kerbShowMessage(UTF8ToString(text)); });
EM_JS(void, store_save, (const char* file), { Module.kerbStoreSave(UTF8ToString(file)); });
EM_JS(double, screen_angle, (), {
    if (screen.orientation && typeof screen.orientation.angle === "number") return screen.orientation.angle;
    return typeof window.orientation === "number" ? window.orientation : 0;
});
EM_JS(double, canvas_css_width, (), { return Module.canvas.getBoundingClientRect().width; });
EM_JS(double, canvas_css_height, (), { return Module.canvas.getBoundingClientRect().height; });
EM_JS(void, game_stopped, (), { Module.kerbStopped(); });
EM_JS(void, page_mark, (const char* stage), { Module.kerbMark(UTF8ToString(stage)); });
// clang-format on

extern "C" void kerb_web_link_sdl_helpers();  // library_kerbside.js

void say(const std::string& text) {
    std::fprintf(stderr, "kerbside: %s\n", text.c_str());
    page_message(text.c_str());
}

struct WebGame {
    kerb::Engine engine{kerb::EngineConfig{std::random_device{}()}};
    std::unique_ptr<kerb::DesktopPlayer> player;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::size_t log_seen = 0;  // log lines already looked at for the page
    std::uint64_t frames = 0;
    std::string scene;
    kerb::FrameStats stats;
    bool running = true;
};

// The one game of the page. The exported functions below are called from the page's script,
// which has no way to hand a pointer back, so the host keeps its game here.
WebGame* game = nullptr;

void push_back_key(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
}

void show_new_log_lines(WebGame& g) {
    const kerb::Log& log = g.engine.log();
    if (log.size() == g.log_seen) return;
    for (const std::string& line : log.lines(g.log_seen))
        if (const std::string text = kerb::page_message_for(line); !text.empty()) page_message(text.c_str());
    g.log_seen = log.size();
}

void frame(void* arg) {
    WebGame& g = *static_cast<WebGame*>(arg);
    if (!g.running) return;
    if (!g.player->pump()) {
        // The game quit (its exit button): a page cannot close itself, so it says so and rests.
        g.running = false;
        g.engine.prefs().save();
        emscripten_cancel_main_loop();
        say("The game has ended. Reload the page to play again.");
        game_stopped();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The same frame function the desktop's loop calls.
    g.player->frame(std::chrono::duration<double>(now - g.last).count());
    g.player->present();
    g.last = now;
    const auto& times = g.player->frame_times();
    g.stats.add((times.game + times.draw) * 1000.0);
    ++g.frames;
    if (g.frames == 1) page_mark("frame1");
    const kerb::Scene* scene = g.engine.active_scene();
    if (std::string name = scene ? scene->name() : std::string(); name != g.scene) {
        g.scene = std::move(name);
        page_mark(("scene:" + g.scene).c_str());
    }
    show_new_log_lines(g);
}

EM_BOOL on_motion(int, const EmscriptenDeviceMotionEvent* e, void* arg) {
    // Browsers without a sensor may send events with no reading at all.
    if (!(e->supportedFields & EMSCRIPTEN_DEVICE_MOTION_EVENT_SUPPORTS_ACCELERATION_INCLUDING_GRAVITY)) return EM_FALSE;
    const kerb::Vec3 g(static_cast<float>(e->accelerationIncludingGravityX), static_cast<float>(e->accelerationIncludingGravityY),
                       static_cast<float>(e->accelerationIncludingGravityZ));
    if (g == kerb::Vec3(0.0f)) return EM_FALSE;
    static_cast<WebGame*>(arg)->engine.input().set_acceleration(kerb::motion_reading(g, static_cast<float>(screen_angle())));
    return EM_FALSE;
}

struct StartOptions {
    std::string scene;
    bool accepted = false;
    bool skip_splash_wait = false;
};

StartOptions parse_arguments(int argc, char** argv) {
    StartOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--scene" && i + 1 < argc)
            o.scene = argv[++i];
        else if (a == "--accepted")
            o.accepted = true;
        else if (a == "--no-splash-wait")
            o.skip_splash_wait = true;
    }
    return o;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int kerb_web_ready() { return game && game->frames > 0; }
EMSCRIPTEN_KEEPALIVE double kerb_web_frames() { return game ? static_cast<double>(game->frames) : 0; }
EMSCRIPTEN_KEEPALIVE const char* kerb_web_scene() { return game ? game->scene.c_str() : ""; }

// {x, y, w, h} in CSS pixels, or null; valid until the next call.
EMSCRIPTEN_KEEPALIVE const float* kerb_web_rect(const char* path) {
    static float out[4];
    if (!game || !path) return nullptr;
    const auto r = kerb::widget_css_rect(game->engine, path, {static_cast<float>(canvas_css_width()), static_cast<float>(canvas_css_height())});
    if (!r) return nullptr;
    out[0] = r->x, out[1] = r->y, out[2] = r->width, out[3] = r->height;
    return out;
}

// The value as text, or null; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kerb_web_pref(const char* key) {
    static std::string out;
    if (!game || !key) return nullptr;
    const auto v = kerb::pref_text(game->engine.prefs(), key);
    if (!v) return nullptr;
    out = *v;
    return out.c_str();
}

// {count, meanMs, p95Ms} since the last call; valid until the next call.
EMSCRIPTEN_KEEPALIVE const double* kerb_web_frame_stats() {
    static double out[3];
    const kerb::FrameStats::Summary s = game ? game->stats.take() : kerb::FrameStats::Summary{};
    out[0] = static_cast<double>(s.count), out[1] = s.mean_ms, out[2] = s.p95_ms;
    return out;
}

// The browser's back gesture: a tap of the phone's back key (the input model holds a tap
// that starts and ends between two frames through the next of them).
EMSCRIPTEN_KEEPALIVE void kerb_web_back() {
    if (!game || !game->running) return;
    push_back_key(true);
    push_back_key(false);
}

// The player's first touch, click or key, from inside the page's handler of it: a browser
// lets sound start there (pre.js, unlock).
EMSCRIPTEN_KEEPALIVE void kerb_web_open_sound() {
    if (game && game->player && game->running) game->player->open_waiting_sound();
}

// The page is being hidden or left: what is not saved yet is saved now.
EMSCRIPTEN_KEEPALIVE void kerb_web_flush() {
    if (game) game->engine.prefs().save();
}

}  // extern "C"

int main(int argc, char** argv) {
    page_mark("main");
    kerb_web_link_sdl_helpers();
    const StartOptions start = parse_arguments(argc, argv);
    game = new WebGame;  // lives as long as the page: the loop below never returns to free it
    kerb::Engine& engine = game->engine;
    std::string error;
    if (!kerb::prepare_game(engine, kContentDir, error)) {
        say("The game's files could not be used: " + error);
        return 1;
    }
    page_mark("prepared");
    kerb::HeadlessOptions options;
    options.skip_splash_wait = start.skip_splash_wait;
    kerb::apply_start_options(engine, options);
    if (!start.scene.empty() && engine.build_index_of(start.scene) < 0) {
        say(kerb::unknown_scene_message(engine, start.scene) + "; starting from the beginning instead.");
    }
    const std::string scene = engine.build_index_of(start.scene) >= 0 ? start.scene : std::string();
    if (!kerb::open_save(engine, kSaveFile, error)) say(error + "; progress will not be saved.");
    engine.prefs().set_on_saved([] { store_save(kSaveFile); });
    if (start.accepted) engine.prefs().set_int(kerb::kTermsKey, kerb::kTermsAcceptedValue);
    engine.log().set_echo(true);
    // A player closes full-screen ads with their close buttons.
    kerb::MobileAds::set_scripted_runs(engine, false);

    kerb::DesktopOptions desktop;
    desktop.content_dir = kContentDir;
    desktop.scene = scene;
    desktop.width = static_cast<int>(canvas_css_width());
    desktop.height = static_cast<int>(canvas_css_height());
    game->player = std::make_unique<kerb::DesktopPlayer>(engine);
    if (!game->player->open(desktop, false, error)) {
        say("The game cannot draw in this browser: " + error);
        return 1;
    }
    page_mark("window");
    {
        // Where the player's opening went, on the page's console (as cold_start_bench says it
        // for the desktop).
        std::string steps;
        for (const auto& s : game->player->open_steps()) steps += fmt::format("{}{} {:.0f} ms", steps.empty() ? "" : ", ", s.name, s.seconds * 1e3);
        std::fprintf(stderr, "kerbside: player open: %s\n", steps.c_str());
    }
    if (!kerb::start_game(engine, scene, error)) {
        say(error);
        return 1;
    }
    page_mark("started");
    emscripten_set_devicemotion_callback(game, EM_FALSE, on_motion);
    show_new_log_lines(*game);
    emscripten_set_main_loop_arg(frame, game, 0, true);
    return 0;
}
