// The loading bar keeps drawing while a level loads behind it: from the level panel of the main
// menu, Level1 is picked and loaded in the background, every frame run and drawn offscreen at
// 1280 x 720 and finished by the GPU. The counter to read is `worst_bar_frame_ms`, the longest
// frame that showed the bar (the goal is at most 50 ms); `worst_bar_game_ms` is the game's part
// of its frames (the engine's frame, the scene's building included: what the load itself
// costs), the rest is drawing; `switch_frame_ms` is the frame that puts the level in place of
// the menu, the first frame of the level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "app/desktop/desktop.hpp"
#include "app/runner/runner.hpp"
#include "engine/engine.hpp"

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void BM_Level1BehindTheBar(benchmark::State& state) {
    const std::filesystem::path content = KERB_CONTENT_DIR;
    const std::filesystem::path save = std::filesystem::temp_directory_path() / "kerbside-loading-bar-bench.dat";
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
    auto frame = [&] {
        const double t = now_s();
        player.frame(1.0 / 60.0);
        player.finish();
        player.present();
        return now_s() - t;
    };
    std::vector<double> worst, game, switching, frames;
    for (auto _ : state) {
        state.PauseTiming();
        if (!kerb::start_game(engine, "MainMenu", error)) return state.SkipWithError(error.c_str());
        for (int i = 0; i < 5; ++i) frame();
        kerb::GameObject* panel = engine.find("Canvas/MainMenuPanel");
        kerb::GameObject* levels = nullptr;
        if (kerb::GameObject* canvas = engine.find("Canvas")) levels = canvas->child("LevelPanel");
        if (!panel || !levels) return state.SkipWithError("the main menu has no level panel");
        panel->set_active(false);
        levels->set_active(true);
        frame();
        kerb::GameObject* button = engine.find("Canvas/LevelPanel/Grid/Level1");
        auto* b = button ? button->get_component<kerb::Button>() : nullptr;
        if (!b || !b->click()) return state.SkipWithError("no Level1 button to press");
        state.ResumeTiming();
        double bar_worst = 0, game_worst = 0, last = 0;
        int n = 0;
        while (engine.active_scene()->name() == "MainMenu") {
            if (++n > 600) return state.SkipWithError("Level1 never loaded");
            last = frame();
            if (engine.active_scene()->name() == "MainMenu") {
                bar_worst = std::max(bar_worst, last);
                game_worst = std::max(game_worst, player.frame_times().game);
            }
        }
        worst.push_back(bar_worst * 1e3);
        game.push_back(game_worst * 1e3);
        switching.push_back(last * 1e3);
        frames.push_back(n);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["worst_bar_frame_ms"] = *std::max_element(worst.begin(), worst.end());
    state.counters["median_worst_bar_frame_ms"] = median(worst);
    state.counters["worst_bar_game_ms"] = *std::max_element(game.begin(), game.end());
    state.counters["switch_frame_ms"] = median(switching);
    state.counters["frames"] = median(frames);
    std::filesystem::remove(save);
}

}  // namespace

BENCHMARK(BM_Level1BehindTheBar)->Unit(benchmark::kMillisecond)->Iterations(5);
