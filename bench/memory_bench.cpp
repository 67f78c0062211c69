// Resident memory of each level in the headless game: every level of the build with an
// autopilot route loaded, confirmed and driven by the game's own autopilot for five seconds,
// then loaded again and again as a player restarting it would, 200 plays in all. Reports the
// resident size after the first play and after the last, and the growth between them; the
// table after the runs has every level.
//
// Goals: under 100 MB resident; no growth while a level is replayed. The growth allowed is
// kGrowthMarginMb, counted from the third play: the first plays fill the allocator's pools and
// the loader's parsed-file cache (up to 0.8 MB between the first play and the third), and the
// allocator keeps freed pages as it sees fit, which moved the resident size by under 200 KB
// from the third play to the last: the margin is five times that. A leak of 5 KB a play passes it
// over 200 plays and fails the program.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/runner/runner.hpp"
#include "bench_levels.hpp"
#include "engine/engine.hpp"
#include "game/autopilot/autopilot.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kPlays = 200;
constexpr int kFramesPerPlay = 300;
constexpr double kGrowthMarginMb = 1.0;
constexpr double kGoalMb = 100.0;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Figures {
    double first = 0, third = 0, last = 0, peak = 0;
};
std::map<std::string, Figures> g_figures;

// One play of `level`: load, the autopilot confirms the objective and drives for five seconds.
// Empty when it played, else why not.
std::string play_level(kerb::Engine& e, const std::string& level) {
    e.load_scene(level);
    kerb::Autopilot pilot(e);
    for (int i = 0; i < kFramesPerPlay; ++i) {
        pilot.step();
        e.frame(kFrame);
    }
    if (pilot.status() == kerb::AutopilotStatus::no_route || pilot.status() == kerb::AutopilotStatus::lost)
        return "the autopilot could not play " + level + ": " + pilot.report();
    if (!e.active_scene() || e.active_scene()->name() != level) return level + " is not the scene being played";
    return {};
}

void BM_LevelReplayed(benchmark::State& state, const std::string& level) {
    Figures f;
    for (auto _ : state) {
        kerb::Engine e;
        std::string error;
        if (!kerb::prepare_game(e, KERB_CONTENT_DIR, error)) return kerb::bench::fail(state, error);
        for (int i = 0; i < kPlays; ++i) {
            if (std::string why = play_level(e, level); !why.empty()) return kerb::bench::fail(state, why);
            const double rss = resident_mb();
            f.peak = std::max(f.peak, rss);
            if (i == 0) f.first = rss;
            if (i == 2) f.third = rss;
            f.last = rss;
        }
    }
    g_figures[level] = f;
    state.counters["resident_mb_after_1st_play"] = f.first;
    state.counters["resident_mb_after_200th_play"] = f.last;
    state.counters["resident_mb_peak"] = f.peak;
    state.counters["growth_kb"] = (f.last - f.third) * 1024.0;
    if (f.last - f.third > kGrowthMarginMb)
        kerb::bench::fail(state, level + " grew " + std::to_string((f.last - f.third) * 1024.0) + " KB resident from its third play to its last");
}

bool summary() {
    if (g_figures.empty()) return true;
    std::printf("\n%-10s %14s %14s %14s %12s\n", "level", "after 1st MB", "after 3rd MB", "after 200th MB", "growth KB");
    bool ok = true;
    double peak = 0;
    std::string error;
    for (const std::string& level : kerb::bench::routed_levels(KERB_CONTENT_DIR, error)) {
        const auto it = g_figures.find(level);
        if (it == g_figures.end()) continue;
        const Figures& f = it->second;
        std::printf("%-10s %14.2f %14.2f %14.2f %12.0f\n", level.c_str(), f.first, f.third, f.last, (f.last - f.third) * 1024.0);
        ok = ok && f.last - f.third <= kGrowthMarginMb;
        peak = std::max(peak, f.peak);
    }
    std::printf("growth allowed %.0f KB from the third play; peak %.1f MB against the goal of %.0f MB: %s\n", kGrowthMarginMb * 1024.0, peak,
                kGoalMb, peak <= kGoalMb ? "met" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    return kerb::bench::run_levels(
        argc, argv, "BM_LevelReplayed", BM_LevelReplayed, [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); }, summary);
}
