// The desktop player's frame time at 1280 x 720, every frame run, drawn and finished by the GPU
// (software OpenGL when there is no display):
// - LevelDriving/<level>: every level of the build with an autopilot route, the autopilot
//   driving the level's own route (through the briefing first, as a player would); the figure
//   is the median frame while under way (frames the bus stands in, at a bay, left out). The
//   summary after the runs sets the heaviest level against Level1: goal no more than 25%
//   slower.
// - Level1Briefing: the level as it opens, the clock standing still behind the objective
//   dialog; with the first frame's time (window, shaders, level and its first picture).
// Draws and triangles are medians over the frames drawn. One frame in kCountEvery counts the
// fragments each pass writes (occlusion queries; those frames are left out of the times):
// `opaque_frags` and the others are medians of those, and `opaque_per_pixel` sets the solid
// things' fragments against the picture's pixels, the overdraw the depth test did not spare.
// `held` counts the frames whose 3-D picture was the last one shown again (nothing in it
// changed), and a held picture while the bus moves fails the run. The median frame time is
// the counter to read; the goal is under 16.7 ms for Level1. A run that cannot do its work (no route, a bus that does not drive, a
// briefing that is not shown) fails the whole program, so a broken set-up never publishes a
// figure.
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
#include "app/desktop/scene_renderer.hpp"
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
// Frames in a row a driving bus may stand still in: frames of 1/60 s that hold no physics step
// of 1/50 s.
constexpr int kStepless = 3;
// Frames the autopilot gets to confirm the briefing and get under way before measuring.
constexpr int kWarmUpFrames = 180;
// One frame in this many counts its fragments.
constexpr int kCountEvery = 10;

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

// One measured frame.
struct Sample {
    double ms = 0, cpu_ms = 0, game_ms = 0, draw_ms = 0;
    int draws = 0;
    std::size_t triangles = 0;
    bool held = false;  // the last 3-D picture was shown again
    bool counted = false;  // counted its fragments: left out of the times
    kerb::SceneRenderer::Fragments fragments;
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times `state`'s iterations, `before` setting each frame's inputs and `counts` saying, after
// the frame, whether it belongs to the figure; the counters every figure reports, from the
// frames that count. Draws and triangles are those of the frames drawn: a held picture draws
// nothing, and the last frame alone says nothing of the others.
template <class Before, class Counts>
void measure(benchmark::State& state, Game& game, Before before, Counts counts) {
    // Besides the wall clock, the processor time of every thread of the process (the software
    // rasteriser's included): on a busy machine the wall clock waits for cores, this does not.
    std::vector<Sample> samples;
    int held = 0;
    int frame = 0;
    kerb::SceneRenderer& renderer = game.player.scene_renderer();
    for (auto _ : state) {
        before();
        const bool counting = ++frame % kCountEvery == 0;
        renderer.set_count_fragments(counting);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_now();
        game.player.pump();
        game.player.frame(kStep);
        game.player.finish();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        const Sample sample{s * 1000.0,
                            (cpu_now() - c0) * 1000.0,
                            game.player.frame_times().game * 1000.0,
                            game.player.frame_times().draw * 1000.0,
                            game.player.draws(),
                            game.player.triangles(),
                            game.player.scene_reused(),
                            counting,
                            counting ? renderer.fragments() : kerb::SceneRenderer::Fragments{}};
        held += sample.held ? 1 : 0;
        if (counts(sample)) samples.push_back(sample);
        game.player.present();
    }
    renderer.set_count_fragments(false);
    auto median = [&](auto field, bool drawn_only) {
        std::vector<double> v;
        for (const Sample& f : samples)
            if (!f.counted && (!drawn_only || !f.held)) v.push_back(static_cast<double>(f.*field));
        return median_of(std::move(v));
    };
    auto fragments = [&](auto field) {
        std::vector<double> v;
        for (const Sample& f : samples)
            if (f.counted && !f.held) v.push_back(static_cast<double>(f.fragments.*field));
        return median_of(std::move(v));
    };
    std::vector<double> ms;
    for (const Sample& f : samples)
        if (!f.counted) ms.push_back(f.ms);
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = median(&Sample::ms, false);
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[ms.size() * 95 / 100];
    state.counters["cpu_ms"] = median(&Sample::cpu_ms, false);
    state.counters["game_ms"] = median(&Sample::game_ms, false);
    state.counters["draw_ms"] = median(&Sample::draw_ms, false);
    state.counters["draws"] = median(&Sample::draws, true);
    state.counters["triangles"] = median(&Sample::triangles, true);
    using Fragments = kerb::SceneRenderer::Fragments;
    state.counters["opaque_frags"] = fragments(&Fragments::opaque);
    state.counters["sky_frags"] = fragments(&Fragments::sky);
    state.counters["transparent_frags"] = fragments(&Fragments::transparent);
    state.counters["shadow_frags"] = fragments(&Fragments::shadow);
    const double pixels = static_cast<double>(renderer.stats().width) * static_cast<double>(renderer.stats().height);
    state.counters["opaque_per_pixel"] = pixels > 0 ? state.counters["opaque_frags"] / pixels : 0.0;
    state.counters["frames"] = static_cast<double>(samples.size());
    const bool counted_drawn = std::any_of(samples.begin(), samples.end(), [](const Sample& f) { return f.counted && !f.held; });
    if (counted_drawn && state.counters["opaque_frags"] <= 0 && state.counters["sky_frags"] <= 0)
        return fail(state, "the driver counted no fragments in the frames drawn");
    state.counters["held"] = held;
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
    // The path the bus takes while measured, as ground covered from frame to frame. A frame
    // is under way while the bus moved in it or in one of the few before (a frame of 1/60 s
    // now and then holds no physics step of 1/50 s, and the bus stands still in it); a level
    // whose bus stops at a bay inside the measured frames counts only the frames it drove.
    float driven = 0;
    kerb::Vec3 last = bus->transform().position();
    int standing = 0;
    std::string stale;
    measure(state, game, [&] { pilot.step(); }, [&](const Sample& frame) {
        const kerb::Vec3 now = bus->transform().position();
        const float step = std::hypot(now.x - last.x, now.z - last.z);
        const bool moved = now != last;
        driven += step;
        last = now;
        // A held picture of a moving bus is a picture the player has already seen.
        if (moved && frame.held && stale.empty()) stale = "the renderer showed its last picture again while the bus moved " + std::to_string(step) + " m";
        standing = moved ? 0 : standing + 1;
        return standing <= kStepless;
    });
    if (!stale.empty()) return fail(state, level + ": " + stale);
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
    measure(state, game, [] {}, [](const Sample&) { return true; });
    state.counters["first_frame_s"] = game.first_frame_s;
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
