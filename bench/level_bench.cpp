// The cost of one headless frame of "Level1" while the bus drives: every behaviour of the
// level (the speedometer, the nitro gauge, the flame picture and the police lamps among them),
// the physics step and its trigger events, nothing drawn. The bus circles on the open ground
// at town speed so the run can last as long as the benchmark wants; the second run does the
// same with the nitro held down.
//
// Goal: at least 20,000 frames simulated per second of wall time (at most 50 us a frame), with
// the nitro firing or not.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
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
        level = e.find_object_of_type<kerb::GameplayScript>();
        input = e.find_object_of_type<kerb::VehicleInput>();
        if (!level || !input || !input->target) {
            state.SkipWithError("Level1 has no level controller or no bus to drive");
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
        state.SkipWithError("the bus in Level1 has no nitro with a gauge");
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
    if (boosting == 0) state.SkipWithError("the nitro never pushed");
}
BENCHMARK(BM_Level1NitroFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
