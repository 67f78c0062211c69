// Resident memory of a level in the headless game: "Level1" loaded, confirmed and driven, then
// loaded again and again as a player restarting it would. Reports the resident size after the
// first play and after the last, and the growth between them.
//
// Goals: under 100 MB resident; no growth while the level is replayed.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/engine.hpp"
#include "app/runner/runner.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One play of the level: load, confirm the objective, drive for five seconds.
void play_level(kerb::Engine& e) {
    e.load_scene("Level1");
    e.frame(kFrame);
    auto* level = e.find_object_of_type<kerb::GameplayScript>();
    auto* input = e.find_object_of_type<kerb::VehicleInput>();
    if (!level || !input) return;
    level->ObjectiveOkButton();
    input->SetRaceInput(1.0f);
    input->SetSteerInput(0.2f);
    for (int i = 0; i < 300; ++i) e.frame(kFrame);
}

void BM_Level1Replayed(benchmark::State& state) {
    const int plays = static_cast<int>(state.range(0));
    double first = 0, last = 0, peak = 0;
    for (auto _ : state) {
        kerb::Engine e;
        std::string error;
        if (!kerb::prepare_game(e, KERB_CONTENT_DIR, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int i = 0; i < plays; ++i) {
            play_level(e);
            const double rss = resident_mb();
            peak = std::max(peak, rss);
            // The first plays warm the allocator's pools; growth is measured from the third.
            if (i == 2) first = rss;
            last = rss;
        }
    }
    state.counters["resident_mb_after_3_plays"] = first;
    state.counters["resident_mb_after_last_play"] = last;
    state.counters["resident_mb_peak"] = peak;
    state.counters["growth_kb"] = (last - first) * 1024.0;
}
BENCHMARK(BM_Level1Replayed)->Arg(40)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
