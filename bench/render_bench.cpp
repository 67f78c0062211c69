// The desktop player's frame time: "Level1" at 1280 x 720 while the bus drives, every frame
// run, drawn and finished by the GPU (software OpenGL when there is no display). The median
// frame time is the counter to read; the goal is under 16.7 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <time.h>

#include "app/desktop/desktop.hpp"
#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"

namespace {

void BM_Level1Driving(benchmark::State& state) {
    const std::filesystem::path content = KERB_CONTENT_DIR;
    const std::filesystem::path save = std::filesystem::temp_directory_path() / "kerbside-render-bench.dat";
    std::filesystem::remove(save);
    kerb::Engine engine;
    std::string error;
    if (!kerb::prepare_game(engine, content, error)) return state.SkipWithError(error.c_str());
    engine.prefs().open(save);
    kerb::DesktopPlayer player(engine);
    kerb::DesktopOptions options;
    options.content_dir = content;
    options.vsync = false;
    options.sound = false;
    if (!player.open(options, !kerb::display_available(), error)) return state.SkipWithError(error.c_str());
    if (!kerb::start_game(engine, "Level1", error)) return state.SkipWithError(error.c_str());

    // Into the level and under way: the same script as the driving screenshot.
    // A script that cannot be read would leave the bus standing at the briefing and time the
    // wrong picture, so a missing file stops the benchmark.
    const std::filesystem::path script_path = content.parent_path() / "src/app/desktop/shots/drive.kss";
    std::ifstream in(script_path);
    if (!in) return state.SkipWithError(("cannot read " + script_path.string()).c_str());
    std::ostringstream script;
    script << in.rdbuf();
    std::ostringstream out;
    kerb::Scenario scenario(engine, out, std::cerr);
    scenario.set_frame_function([&] { player.frame(1.0 / 60.0); });
    if (scenario.run(script.str(), script_path.string()) != kerb::Scenario::kPassed) return state.SkipWithError("the driving script failed");

    // Besides the wall clock, the processor time of every thread of the process (the software
    // rasteriser's included): on a busy machine the wall clock waits for cores, this does not.
    auto cpu_now = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> ms, cpu_ms, game_ms, draw_ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_now();
        player.pump();
        player.frame(1.0 / 60.0);
        player.finish();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
        cpu_ms.push_back((cpu_now() - c0) * 1000.0);
        game_ms.push_back(player.frame_times().game * 1000.0);
        draw_ms.push_back(player.frame_times().draw * 1000.0);
        player.present();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["median_ms"] = median(ms);
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["cpu_ms"] = median(cpu_ms);
    state.counters["game_ms"] = median(game_ms);
    state.counters["draw_ms"] = median(draw_ms);
    state.counters["draws"] = player.draws();
    state.counters["triangles"] = static_cast<double>(player.triangles());
    engine.shutdown();
    std::filesystem::remove(save);
}
BENCHMARK(BM_Level1Driving)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
