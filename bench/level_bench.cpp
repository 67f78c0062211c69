// The cost of one headless frame of a level while the bus drives: every behaviour of the
// level (the speedometer, the nitro gauge, the flame picture and the police lamps among them),
// the physics step and its trigger events, nothing drawn.
// - LevelDriving/<level>: every level of the build with an autopilot route, driven along it by
//   the game's own autopilot; a level won while measured is started again. Only the engine's
//   frame is timed, not the autopilot's choice of inputs. The summary after the runs names the
//   heaviest level against the goal.
// - Level1DrivingFrame, Level1NitroFrame: Level1's bus circling on the open ground at town speed,
//   so the run can last as long as the benchmark wants; the second with the nitro held down.
//
// Goal: at least 20,000 frames simulated per second of wall time (at most 50 us a frame) in the
// heaviest level, with the nitro firing or not. A level that cannot be driven (no route, a bus
// that stands, a level lost) fails the whole program.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/runner/runner.hpp"
#include "bench_levels.hpp"

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/install.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "game/vehicle/vehicle_nitro.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Level1 loaded, the objective confirmed and the bus brought up to speed in its circle; null
// when the level cannot be played (the state says why).
struct DrivingLevel {
    kerb::Engine e;
    kerb::GameplayScript* level = nullptr;
    kerb::VehicleInput* input = nullptr;

    explicit DrivingLevel(benchmark::State& state) {
        kerb::install_game(e);
        std::vector<std::string> scenes;
        std::string error;
        if (!kerb::read_build_list(KERB_CONTENT_DIR, scenes, error)) {
            kerb::bench::fail(state, error);
            return;
        }
        e.set_build_scenes(scenes);
        e.set_scene_loader(kerb::SceneLoader(KERB_CONTENT_DIR).builder());
        if (!e.load_scene_now("Level1")) {
            kerb::bench::fail(state, "Level1 did not load");
            return;
        }
        e.frame(kFrame);
        level = e.find_object_of_type<kerb::GameplayScript>();
        input = e.find_object_of_type<kerb::VehicleInput>();
        if (!level || !input || !input->target) {
            kerb::bench::fail(state, "Level1 has no level controller or no bus to drive");
            level = nullptr;
            return;
        }
        level->ObjectiveOkButton();
        level->levelTime = 1e9f;  // the clock must not end the run
        input->SetSteerInput(0.3f);
        // Up to speed and into the circle before measuring.
        for (int i = 0; i < 600; ++i) frame();
    }
    /// One frame, the race input keeping the bus at town speed.
    void frame() {
        input->SetRaceInput(input->target->forward_speed() < 8.0f ? 1.0f : 0.0f);
        e.frame(kFrame);
    }
    void report(benchmark::State& state) {
        state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["bus_speed_mps"] = input->target->forward_speed();
        state.counters["behaviours"] = static_cast<double>(e.behaviour_count());
    }
};

void BM_Level1DrivingFrame(benchmark::State& state) {
    DrivingLevel d(state);
    if (!d.level) return;
    for (auto _ : state) d.frame();
    d.report(state);
}
BENCHMARK(BM_Level1DrivingFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The nitro held: the boost pushes (its top speed lowered to town speed so the bus keeps to its
// circle), the gauge drains, the camera stays wide. When the gauge runs dry the button is let go
// and pressed again once it has refilled a little, as a player would.
void BM_Level1NitroFrame(benchmark::State& state) {
    DrivingLevel d(state);
    if (!d.level) return;
    auto* nitro = d.input->target->object().get_component<kerb::VehicleNitro>();
    if (!nitro || !nitro->nitrobar) {
        kerb::bench::fail(state, "the bus in Level1 has no nitro with a gauge");
        return;
    }
    nitro->maxVelocity = 9.0f;
    d.level->NitroButtonClickedDown();
    std::int64_t boosting = 0;
    for (auto _ : state) {
        if (!kerb::VehicleNitro::NitroClicked(d.e) && nitro->nitrobar->fill_amount() > 0.3f) {
            d.level->NitroButtonClickedUp();
            d.level->NitroButtonClickedDown();
        }
        d.frame();
        boosting += nitro->isNitro ? 1 : 0;
    }
    d.level->NitroButtonClickedUp();
    d.report(state);
    state.counters["boosting_share"] = static_cast<double>(boosting) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    if (boosting == 0) kerb::bench::fail(state, "the nitro never pushed");
}
BENCHMARK(BM_Level1NitroFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Frames the autopilot gets to confirm the briefing and get under way before a level is timed.
constexpr int kWarmUpFrames = 180;
// Frames timed in each level, a little over five minutes of game time: several plays of most.
constexpr int kTimedFrames = 20000;
// Ground the bus must cover while a level is timed: a bus that stands is not a driving frame.
constexpr float kMinDriven = 40.0f;
constexpr double kGoalUs = 50.0;

// The mean timed frame of each level driven, microseconds.
std::map<std::string, double> g_frame_us;

void BM_LevelDriving(benchmark::State& state, const std::string& level) {
    kerb::Engine e;
    std::string error;
    if (!kerb::prepare_game(e, KERB_CONTENT_DIR, error) || !kerb::start_game(e, level, error)) return kerb::bench::fail(state, error);
    kerb::Autopilot pilot(e);
    auto warm_up = [&] {
        for (int i = 0; i < kWarmUpFrames; ++i) {
            pilot.step();
            e.frame(kFrame);
        }
        return pilot.status() == kerb::AutopilotStatus::driving && pilot.bus();
    };
    if (!warm_up()) return kerb::bench::fail(state, "the autopilot is not driving " + level + ": " + pilot.report());
    kerb::Vec3 last = pilot.bus()->object().transform().position();
    float driven = 0;
    double timed_s = 0;
    int wins = 0;
    for (auto _ : state) {
        const kerb::AutopilotStatus status = pilot.step();
        if (status == kerb::AutopilotStatus::won) {
            // Played again from its start, as a player would; the restart is not timed.
            ++wins;
            e.load_scene(level);
            e.frame(kFrame);
            if (!warm_up()) return kerb::bench::fail(state, "the autopilot is not driving " + level + " again: " + pilot.report());
            last = pilot.bus()->object().transform().position();
            pilot.step();
        } else if (status != kerb::AutopilotStatus::driving) {
            return kerb::bench::fail(state, "the autopilot lost " + level + " while measured: " + pilot.report());
        }
        const auto t0 = std::chrono::steady_clock::now();
        e.frame(kFrame);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        timed_s += s;
        if (kerb::VehicleController* bus = pilot.bus()) {
            const kerb::Vec3 now = bus->object().transform().position();
            driven += std::hypot(now.x - last.x, now.z - last.z);
            last = now;
        }
    }
    if (driven < kMinDriven)
        return kerb::bench::fail(state, "the bus drove " + std::to_string(driven) + " m in " + level + " while measured, under " + std::to_string(kMinDriven) + " m");
    const double frames = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    g_frame_us[level] = timed_s / frames * 1e6;
    state.counters["frames_per_second"] = frames / std::max(timed_s, 1e-9);
    state.counters["driven_km"] = driven / 1000.0;
    state.counters["wins"] = wins;
    state.counters["behaviours"] = static_cast<double>(e.behaviour_count());
}

// The table of levels, the heaviest against the goal.
bool summary() {
    if (g_frame_us.empty()) return true;  // a filter chose none of the levels
    std::printf("\n%-10s %12s\n", "level", "us/frame");
    auto heaviest = g_frame_us.begin();
    for (auto it = g_frame_us.begin(); it != g_frame_us.end(); ++it) {
        if (it->second > heaviest->second) heaviest = it;
    }
    std::string error;
    for (const std::string& level : kerb::bench::routed_levels(KERB_CONTENT_DIR, error))
        if (auto it = g_frame_us.find(level); it != g_frame_us.end()) std::printf("%-10s %12.1f\n", level.c_str(), it->second);
    std::printf("heaviest: %s at %.1f us a frame; goal %.0f us: %s\n", heaviest->first.c_str(), heaviest->second, kGoalUs,
                heaviest->second <= kGoalUs ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return kerb::bench::run_levels(
        argc, argv, "BM_LevelDriving", BM_LevelDriving, [](benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(kTimedFrames)->Unit(benchmark::kMicrosecond); }, summary);
}
