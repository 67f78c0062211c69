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
    std::ifstream in(content.parent_path() / "src/app/desktop/shots/drive.scenario");
    std::ostringstream script;
    script << in.rdbuf();
    std::ostringstream out;
    kerb::Scenario scenario(engine, out, std::cerr);
    scenario.set_frame_function([&] { player.frame(1.0 / 60.0); });
    if (scenario.run(script.str(), "drive.scenario") != kerb::Scenario::kPassed) return state.SkipWithError("the driving script failed");

    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        player.pump();
        player.frame(1.0 / 60.0);
        player.finish();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
        player.present();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["draws"] = player.draws();
    state.counters["triangles"] = static_cast<double>(player.triangles());
    engine.shutdown();
    std::filesystem::remove(save);
}
BENCHMARK(BM_Level1Driving)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
