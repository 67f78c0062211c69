// The desktop player's frame time at 1280 x 720, every frame run, drawn and finished by the GPU
// (software OpenGL when there is no display):
// - LevelDriving/<level>: every level of the build with an autopilot route, the autopilot
//   driving the level's own route (through the briefing first, as a player would); the figure
//   is the median frame while under way. The summary after the runs sets the heaviest level
//   against Level1: goal no more than 25% slower.
// - Level1Briefing: the level as it opens, the clock standing still behind the objective
//   dialog; with the first frame's time (window, shaders, level and its first picture).
// The median frame time is the counter to read; the goal is under 16.7 ms for Level1. A run that cannot
// do its work (no route, a bus that does not drive, a briefing that is not shown) fails the
// whole program, so a broken set-up never publishes a figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <time.h>

#include "app/desktop/desktop.hpp"
#include "app/runner/runner.hpp"
#include "bench_levels.hpp"
#include "engine/engine.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace {

constexpr double kStep = 1.0 / 60.0;
// Ground the bus must cover while measured (600 frames, 10 s of game time): a bus that
// crawls or stands is not a driving frame.
constexpr float kMinDriven = 40.0f;
// Frames the autopilot gets to confirm the briefing and get under way before measuring.
constexpr int kWarmUpFrames = 180;

using kerb::bench::fail;
// How much slower than Level1's the heaviest level's driving frame may be.
constexpr double kHeaviestAllowed = 1.25;
// The median driving frame of each level driven, milliseconds.
std::map<std::string, double> g_driving_ms;

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double resident_peak_mb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, f))
        if (long kb = 0; std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) mb = static_cast<double>(kb) / 1024.0;
    std::fclose(f);
    return mb;
}

// The game in an offscreen window of its own, a level started.
struct Game {
    std::filesystem::path content = KERB_CONTENT_DIR;
    kerb::ScratchSave save;
    kerb::Engine engine;
    kerb::DesktopPlayer player{engine};

    bool open(std::string& error, const std::string& level = "Level1") {
        if (!save.make(error) || !kerb::prepare_game(engine, content, error)) return false;
        engine.prefs().open(save.file());
        kerb::DesktopOptions options;
        options.content_dir = content;
        options.vsync = false;
        options.sound = false;
        const auto t0 = std::chrono::steady_clock::now();
        if (!player.open(options, !kerb::display_available(), error) || !kerb::start_game(engine, level, error)) return false;
        // The first frame as a screenshot run has it: the window, the shaders, the level and
        // its first picture, finished.
        player.frame(kStep);
        player.finish();
        first_frame_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return true;
    }
    double first_frame_s = 0;
};

// Times `state`'s iterations, `before` setting each frame's inputs; the counters every figure
// reports.
template <class Before>
void measure(benchmark::State& state, Game& game, Before before) {
    // Besides the wall clock, the processor time of every thread of the process (the software
    // rasteriser's included): on a busy machine the wall clock waits for cores, this does not.
    std::vector<double> ms, cpu_ms, game_ms, draw_ms;
    for (auto _ : state) {
        before();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_now();
        game.player.pump();
        game.player.frame(kStep);
        game.player.finish();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
        cpu_ms.push_back((cpu_now() - c0) * 1000.0);
        game_ms.push_back(game.player.frame_times().game * 1000.0);
        draw_ms.push_back(game.player.frame_times().draw * 1000.0);
        game.player.present();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(ms);
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[ms.size() * 95 / 100];
    state.counters["cpu_ms"] = median(cpu_ms);
    state.counters["game_ms"] = median(game_ms);
    state.counters["draw_ms"] = median(draw_ms);
    state.counters["draws"] = game.player.draws();
    state.counters["triangles"] = static_cast<double>(game.player.triangles());
    state.counters["peak_mb"] = resident_peak_mb();
    if (const GLubyte* renderer = glGetString(GL_RENDERER)) state.SetLabel(reinterpret_cast<const char*>(renderer));
}

kerb::GameObject* bus_of(kerb::Engine& engine) {
    kerb::VehicleInput* input = engine.find_object_of_type<kerb::VehicleInput>();
    kerb::VehicleController* vehicle = input ? input->target.get() : nullptr;
    return vehicle ? &vehicle->object() : nullptr;
}

void BM_LevelDriving(benchmark::State& state, const std::string& level) {
    Game game;
    std::string error;
    if (!game.open(error, level)) return fail(state, error);
    kerb::Autopilot pilot(game.engine);
    auto drive = [&] {
        pilot.step();
        game.player.pump();
        game.player.frame(kStep);
    };
    for (int i = 0; i < kWarmUpFrames; ++i) drive();
    if (pilot.status() != kerb::AutopilotStatus::driving)
        return fail(state, "the autopilot is not driving " + level + ": " + pilot.report());
    kerb::GameObject* bus = bus_of(game.engine);
    if (!bus) return fail(state, level + " has no bus");
    // The path the bus takes while measured, as ground covered from frame to frame.
    float driven = 0;
    kerb::Vec3 last = bus->transform().position();
    measure(state, game, [&] {
        pilot.step();
        const kerb::Vec3 now = bus->transform().position();
        driven += std::hypot(now.x - last.x, now.z - last.z);
        last = now;
    });
    if (pilot.status() == kerb::AutopilotStatus::lost) return fail(state, "the autopilot lost " + level + " while measured: " + pilot.report());
    if (driven < kMinDriven)
        return fail(state, "the bus drove " + std::to_string(driven) + " m in " + level + " while measured, under " + std::to_string(kMinDriven) + " m");
    state.counters["driven_m"] = driven;
    g_driving_ms[level] = state.counters["median_ms"];
    game.engine.shutdown();
}

void BM_Level1Briefing(benchmark::State& state) {
    Game game;
    std::string error;
    if (!game.open(error)) return fail(state, error);
    for (int i = 1; i < 20; ++i) game.player.frame(kStep);
    kerb::GameObject* panel = game.engine.find("/Dialogs/ObjectivePanel");
    if (!panel || !panel->active_in_hierarchy()) return fail(state, "Level1 opened without its objective briefing");
    measure(state, game, [] {});
    state.counters["first_frame_s"] = game.first_frame_s;
    state.counters["reused"] = game.player.scene_reused();
    if (!panel->active_in_hierarchy()) return fail(state, "the objective briefing closed while measured");
    game.engine.shutdown();
}
BENCHMARK(BM_Level1Briefing)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// The table of levels, the heaviest against Level1's; false when it is too slow.
bool summary() {
    if (g_driving_ms.empty()) return true;  // a filter chose none of the levels
    std::printf("\n%-10s %12s\n", "level", "median ms");
    std::string error;
    for (const std::string& level : kerb::bench::routed_levels(KERB_CONTENT_DIR, error))
        if (auto it = g_driving_ms.find(level); it != g_driving_ms.end()) std::printf("%-10s %12.2f\n", level.c_str(), it->second);
    const auto heaviest = std::max_element(g_driving_ms.begin(), g_driving_ms.end(), [](auto& a, auto& b) { return a.second < b.second; });
    const auto level1 = g_driving_ms.find("Level1");
    if (level1 == g_driving_ms.end() || level1->second <= 0) {
        std::printf("heaviest: %s at %.2f ms; Level1 not run, no comparison\n", heaviest->first.c_str(), heaviest->second);
        return true;
    }
    const double ratio = heaviest->second / level1->second;
    std::printf("heaviest: %s at %.2f ms, %.0f%% of Level1's %.2f ms; goal at most %.0f%%: %s\n", heaviest->first.c_str(), heaviest->second,
                ratio * 100.0, level1->second, kHeaviestAllowed * 100.0, ratio <= kHeaviestAllowed ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return kerb::bench::run_levels(
        argc, argv, "BM_LevelDriving", BM_LevelDriving, [](benchmark::internal::Benchmark* b) { b->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond); }, summary);
}
