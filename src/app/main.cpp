// Entry point: the command line, then the game in a window when the build has the desktop
// player (desktop/desktop.hpp), else, or with --headless, the headless runner
// (runner/runner.hpp). The content is found from where the program is (content_locator.hpp).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/content_locator.hpp"
#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/prefs.hpp"

#if KERB_HAS_DESKTOP
// Only the one header: SDL.h would stand in its own `main` on the platforms that want one.
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include "app/desktop/desktop.hpp"
#include "app/desktop/desktop_cli.hpp"
#endif

namespace {

// The program's own folder. SDL knows it on every platform it runs on; without SDL (or when it
// cannot tell), argv[0] resolved as the shell that started us resolved it.
std::filesystem::path program_dir(const char* argv0) {
#if KERB_HAS_DESKTOP
    if (char* base = SDL_GetBasePath()) {
        std::filesystem::path dir(base);
        SDL_free(base);
        return dir;
    }
#endif
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // With PATH unset, the search path POSIX shells fall back on.
    const char* path = std::getenv("PATH");
    return kerb::resolve_program(argv0 ? argv0 : "", path ? path : "/usr/local/bin:/usr/bin:/bin", cwd).parent_path();
}

std::string where_progress_goes() {
    return fmt::format(
        "Progress and settings are saved in {}; delete that file to start afresh.\n"
        "Headless runs and runs of a set length (--screenshot, --frames, --scenario) keep off it:\n"
        "they save to a scratch file of their own, unless --prefs names one.",
        kerb::Prefs::default_path().string());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kerbside " KERB_VERSION ": drive a bus through town against the clock, stop for passengers and park in the bays.",
                 "kerbside"};
    app.set_version_flag("--version", "kerbside " KERB_VERSION, "Print the version and exit");
    app.footer(where_progress_goes());
    app.get_formatter()->column_width(26);

    kerb::HeadlessOptions options;
    bool headless = false;
    std::string content, scenario, prefs;
    const std::string game = "Game";
    app.add_option("--scene", options.scene, "Scene to start in, such as Level1 (default: the build's first)")->type_name("NAME")->group(game);
    app.add_option("--scenario", scenario, "Play a scenario script first, then quit (window: its frames drawn)")->type_name("FILE")->group(game);
    app.add_option("--frames", options.frames, "Frames to run, then quit (default: until you quit; headless: 600)")
        ->type_name("N")
        // CLI11 reads "-1" into an unsigned count as 2^64-1: a run that never ends.
        ->check(CLI::Validator([](std::string& s) { return s.find('-') == std::string::npos ? std::string() : "a count of frames is 0 or more, not " + s; }, ""))
        ->group(game);
    app.add_option("--seed", options.seed, "Seed of the random source (default: fresh each time you play; 1 for other runs)")
        ->type_name("N")
        ->group(game);
    app.add_option("--prefs", prefs, "Save file to use instead of the usual one (see below)")->type_name("FILE")->group(game);
    std::vector<std::string> pref_settings;
    app.add_option("--pref", pref_settings, "Write an int preference before the game starts, e.g. SelectedVehicle=2 (repeatable)")
        ->type_name("KEY=N")
        ->check(CLI::Validator(
            [](std::string& s) {
                kerb::PrefSetting setting;
                std::string error;
                return kerb::parse_pref_setting(s, setting, error) ? std::string() : error;
            },
            ""))
        ->group(game);
    app.add_option("--content", content, "Content folder (default: found beside the program)")->type_name("DIR")->group(game);
    app.add_flag("--no-splash-wait", options.skip_splash_wait,
                 "Start loading the menu as soon as the splash shows, without its designed wait (benchmarks, quick runs)")
        ->group(game);
    app.add_flag("--autopilot", options.autopilot,
                 "Let the autopilot drive the level along its route (headless: exit 0 when won, 1 when not)")
        ->group(game);
    app.add_flag_callback("--scenario-help", [] { std::cout << kerb::Scenario::help_text(); throw CLI::Success(); },
                          "List the commands of scenario scripts and exit")
        ->group(game);
#if KERB_HAS_DESKTOP
    kerb::DesktopOptions desktop;
    kerb::add_desktop_options(app, desktop);
#endif
    const std::string runner = "Headless";
    app.add_flag("--headless", headless, "Run without a window or sound, frames as fast as the machine allows")->group(runner);
    app.add_flag("--realtime", options.realtime, "With --headless, pace frames to the wall clock")->group(runner);
    app.add_option("--record-audio", options.record_audio, "With --headless, write the sound a player would hear to a WAV file")
        ->type_name("FILE")
        ->group(runner);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // Checked here rather than by the parser, whose note would clutter both lines of the help.
    if (options.autopilot && !scenario.empty()) {
        std::cerr << "kerbside: --autopilot drives by itself and cannot play a --scenario too; choose one\n";
        return 2;
    }
    if (content.empty()) {
        const std::filesystem::path here = program_dir(argv[0]);
        options.content_dir = kerb::find_content_dir(here);
        if (options.content_dir.empty()) {
            std::string looked;
            for (const auto& dir : kerb::content_candidates(here)) looked += (looked.empty() ? "" : " and ") + dir.string();
            std::cerr << "kerbside: cannot find the game's content ("
                      << (looked.empty() ? "cannot tell which folder the program is in" : "looked in " + looked)
                      << "); name its folder with --content DIR\n";
            return 2;
        }
    } else {
        options.content_dir = content;
    }
    options.scenario = scenario;
    options.prefs = prefs;
    for (const auto& text : pref_settings) {
        kerb::PrefSetting setting;
        std::string unused;
        if (kerb::parse_pref_setting(text, setting, unused)) options.prefs_before.push_back(setting);
    }
#if KERB_HAS_DESKTOP
    if (!headless && !options.record_audio.empty()) {
        std::cerr << "kerbside: --record-audio records headless runs; add --headless\n";
        return 2;
    }
#endif

#if KERB_HAS_DESKTOP
    if (!headless) {
        desktop.scene = options.scene;
        desktop.content_dir = options.content_dir;
        desktop.scenario = options.scenario;
        desktop.autopilot = options.autopilot;
        if (app.count("--frames")) desktop.frames = static_cast<int>(std::min<std::uint64_t>(options.frames, INT32_MAX));
        // Play draws fresh rewards each session; screenshots and scripted runs are repeatable
        // and keep off the player's own progress, as headless runs do.
        const bool set_length = kerb::is_set_length_run(desktop);
        const std::uint64_t seed = app.count("--seed") || set_length ? options.seed : std::random_device{}();
        kerb::Engine engine(kerb::EngineConfig{seed});
        std::string error;
        if (!kerb::prepare_game(engine, options.content_dir, error)) {
            std::cerr << "kerbside: " << error << '\n';
            return 2;
        }
        kerb::apply_start_options(engine, options);
        // Before any window opens: a mistyped name is a usage error, as it is headless.
        if (!options.scene.empty() && engine.build_index_of(options.scene) < 0) {
            std::cerr << "kerbside: " << kerb::unknown_scene_message(engine, options.scene) << '\n';
            return 2;
        }
        kerb::ScratchSave scratch;
        std::filesystem::path save = options.prefs;
        // The autopilot's wins are not the player's: they go to a save of the run's own too.
        if (save.empty() && (set_length || desktop.autopilot) && scratch.make(error)) save = scratch.file();
        if (!kerb::open_save(engine, save.empty() ? kerb::Prefs::default_path() : save, error)) {
            std::cerr << "kerbside: " << error << '\n';
            return 2;
        }
        kerb::apply_pref_settings(engine, options.prefs_before);
        const int code = kerb::run_desktop(engine, desktop);
        engine.shutdown();
        return code;
    }
#else
    if (!headless) std::cerr << "kerbside: this build has no desktop player; running headless\n";
#endif
    return kerb::run_headless(options, std::cout, std::cerr);
}
