// Cold start: from a fresh process to the first drawn frame, and to the main menu ready for a
// touch, with the splash's designed wait taken out (as `kerbside --no-splash-wait` does) and a
// fresh save (the first run's defaults written). Each iteration starts this program anew as a
// child, so nothing is warm but the operating system's file cache; the child reports the
// moments it reached on a pipe, against the same monotonic clock the parent started from.
//
// Two hosts: the desktop player drawing offscreen (SDL's offscreen driver, software OpenGL when
// there is no display) and the headless runner; and a third start, the desktop player's as a
// screenshot run has it (`kerbside --scene Level1 --screenshot x.png --frames 1`: Level1 at
// once, no splash; its `menu` is its first frame). The counters, in seconds from the spawn:
//   first_frame   the first frame drawn (desktop: finished by the GPU) or run (headless)
//   menu          the first frame of "MainMenu" drawn: the menu answers a touch from here
// and where the time went: exec (spawn to main), content (types, build list, sounds), window
// (SDL, OpenGL, renderers, fonts), splash (building the splash scene), loading (the splash's
// background load of the menu, frames included), and within the window the steps of opening
// the desktop player (open_sdl, open_context, open_icon, open_font, open_ui, open_scene,
// open_input, open_textures: see DesktopPlayer::open_steps), and shaders_left, the shader
// variants not yet built when the menu (or the screenshot run's first frame) is drawn: the
// loading screen's frames build them ahead; and the desktop's first frame in three:
// first_game (input and the engine's frame), first_draw (the drawing commands: uploads, and
// the driver's shader compiles at first use) and first_finish (waiting for the GPU to draw
// it). Goals: first_frame 0.3 s, menu 0.5 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/desktop/desktop.hpp"
#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "game/shell/splash_controller.hpp"

extern char** environ;

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Moments of one start, seconds on the monotonic clock.
struct Moments {
    double main = 0, content = 0, window = 0, splash = 0, first_frame = 0, menu = 0;
};

// The child: starts the game as a player's first run would, reports, and exits.
enum class Start { desktop, headless, screenshot };

int run_child(Start start_as, int fd) {
    const bool desktop = start_as != Start::headless;
    const bool screenshot = start_as == Start::screenshot;
    Moments m;
    m.main = now_s();
    const std::filesystem::path content = KERB_CONTENT_DIR;
    const std::filesystem::path save = std::filesystem::temp_directory_path() / ("kerbside-cold-start-" + std::to_string(getpid()) + ".dat");
    std::filesystem::remove(save);
    int code = 0;
    std::string steps;
    std::size_t shaders_left = 0;
    {
        kerb::Engine engine;
        std::string error;
        if (!kerb::prepare_game(engine, content, error)) return std::fprintf(stderr, "cold start: %s\n", error.c_str()), 3;
        engine.prefs().open(save);
        kerb::HeadlessOptions start;
        start.skip_splash_wait = true;
        kerb::apply_start_options(engine, start);
        const char* scene = screenshot ? "Level1" : "Splash";
        m.content = now_s();
        kerb::DesktopPlayer player(engine);
        if (desktop) {
            kerb::DesktopOptions options;
            options.content_dir = content;
            options.scene = scene;
            options.vsync = false;
            options.sound = false;
            if (screenshot) {
                // Set, not written: the run's start is the figure.
                options.screenshot = "cold-start.png";
                options.frames = 1;
            }
            if (!player.open(options, true, error)) return std::fprintf(stderr, "cold start: %s\n", error.c_str()), 3;
            for (const auto& s : player.open_steps()) steps += std::string(" open_") + s.name + " " + std::to_string(s.seconds);
        }
        m.window = now_s();
        if (!kerb::start_game(engine, scene, error)) return std::fprintf(stderr, "cold start: %s\n", error.c_str()), 3;
        m.splash = now_s();
        double last = m.splash;
        for (int frame = 0; frame < 600; ++frame) {
            const double t = now_s();
            const double dt = frame == 0 ? 1.0 / 60.0 : t - last;
            last = t;
            const bool in_menu = engine.active_scene() && engine.active_scene()->name() == "MainMenu";
            if (desktop) {
                player.frame(dt);
                const double drawn = now_s();
                player.finish();
                if (frame == 0) {
                    const auto& times = player.frame_times();
                    steps += " first_game " + std::to_string(times.game) + " first_draw " + std::to_string(times.draw) + " first_finish " +
                             std::to_string(now_s() - drawn);
                }
                player.present();
            } else {
                engine.frame(dt);
            }
            if (frame == 0) m.first_frame = now_s();
            if (screenshot) {
                m.menu = m.first_frame;
                shaders_left = player.shaders_to_build();
                break;
            }
            // A frame that began in the menu has drawn it.
            if (in_menu) {
                m.menu = now_s();
                if (desktop) shaders_left = player.shaders_to_build();
                break;
            }
        }
        if (m.menu == 0) code = 4;
        engine.shutdown();
    }
    std::filesystem::remove(save);
    const std::string line = std::to_string(m.main) + " " + std::to_string(m.content) + " " + std::to_string(m.window) + " " +
                             std::to_string(m.splash) + " " + std::to_string(m.first_frame) + " " + std::to_string(m.menu) + steps + " shaders_left " + std::to_string(shaders_left) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 5;
    return code;
}

std::string self_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void cold_start(benchmark::State& state, const char* start_as) {
    const std::string self = self_path();
    std::vector<double> first, menu, exec, content, window, splash, loading;
    std::map<std::string, std::vector<double>> steps;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {self, "--cold-start-child", start_as, fd};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The offscreen driver whether or not a display is there: the figure is the same
        // machine's every time.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const double t0 = now_s();
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            close(fds[0]);
            close(fds[1]);
            return state.SkipWithError("cannot start the child");
        }
        close(fds[1]);
        std::string report;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        Moments m;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(report.c_str(), "%lf %lf %lf %lf %lf %lf", &m.main, &m.content, &m.window, &m.splash, &m.first_frame, &m.menu) != 6)
            return state.SkipWithError(("the child did not reach the main menu (exit status " + std::to_string(status) + ")").c_str());
        std::istringstream rest(report);
        double moment = 0;
        for (int i = 0; i < 6; ++i) rest >> moment;
        std::string step;
        for (double seconds; rest >> step >> seconds;) steps[step].push_back(seconds);
        first.push_back(m.first_frame - t0);
        menu.push_back(m.menu - t0);
        exec.push_back(m.main - t0);
        content.push_back(m.content - m.main);
        window.push_back(m.window - m.content);
        splash.push_back(m.splash - m.window);
        loading.push_back(m.menu - m.splash);
        state.SetIterationTime(m.menu - t0);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["first_frame"] = median(first);
    state.counters["menu"] = median(menu);
    state.counters["exec"] = median(exec);
    state.counters["content"] = median(content);
    state.counters["window"] = median(window);
    state.counters["splash"] = median(splash);
    state.counters["loading"] = median(loading);
    for (const auto& [name, seconds] : steps) state.counters[name] = median(seconds);
}

void BM_ColdStartOffscreen(benchmark::State& state) { cold_start(state, "desktop"); }
void BM_ColdStartHeadless(benchmark::State& state) { cold_start(state, "headless"); }
void BM_ScreenshotRunStart(benchmark::State& state) { cold_start(state, "screenshot"); }

}  // namespace

BENCHMARK(BM_ColdStartOffscreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdStartHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScreenshotRunStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--cold-start-child") == 0) {
        const std::string start_as = argv[2];
        return run_child(start_as == "desktop" ? Start::desktop : start_as == "screenshot" ? Start::screenshot : Start::headless, std::atoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
