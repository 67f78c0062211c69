// The cost of one headless frame of "Level1" while the bus drives: every behaviour of the
// level, the physics step and its trigger events, nothing drawn. The bus circles on the open
// ground at town speed so the run can last as long as the benchmark wants.
//
// Goal: at least 20,000 frames simulated per second of wall time (at most 50 us a frame).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "game/install.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

void BM_Level1DrivingFrame(benchmark::State& state) {
    kerb::Engine e;
    kerb::install_game(e);
    std::vector<std::string> scenes;
    std::string error;
    if (!kerb::read_build_list(KERB_CONTENT_DIR, scenes, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    e.set_build_scenes(scenes);
    e.set_scene_loader(kerb::SceneLoader(KERB_CONTENT_DIR).builder());
    if (!e.load_scene_now("Level1")) {
        state.SkipWithError("Level1 did not load");
        return;
    }
    e.frame(kFrame);
    auto* level = e.find_object_of_type<kerb::GameplayScript>();
    auto* input = e.find_object_of_type<kerb::VehicleInput>();
    level->ObjectiveOkButton();
    level->levelTime = 1e9f;  // the clock must not end the run
    input->SetSteerInput(0.3f);
    // Up to speed and into the circle before measuring.
    for (int i = 0; i < 600; ++i) {
        input->SetRaceInput(input->target->forward_speed() < 8.0f ? 1.0f : 0.0f);
        e.frame(kFrame);
    }
    for (auto _ : state) {
        input->SetRaceInput(input->target->forward_speed() < 8.0f ? 1.0f : 0.0f);
        e.frame(kFrame);
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bus_speed_mps"] = input->target->forward_speed();
    state.counters["behaviours"] = static_cast<double>(e.behaviour_count());
}
BENCHMARK(BM_Level1DrivingFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
