// Entry point. `kerbside --headless` runs the headless runner (runner/runner.hpp); without it,
// the desktop player when the build has one (desktop/desktop.hpp), else the headless runner.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include <CLI/CLI.hpp>

#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"

#if KERB_HAS_DESKTOP
#include "app/desktop/desktop.hpp"
#include "app/desktop/desktop_cli.hpp"
#endif

namespace {

// The build's own content folder while it exists (a developer's tree), else one beside the
// executable, as an installed or copied game carries it.
std::filesystem::path find_content_dir(const char* argv0) {
    std::error_code ec;
#ifdef KERB_CONTENT_DIR
    if (std::filesystem::is_directory(KERB_CONTENT_DIR, ec)) return KERB_CONTENT_DIR;
#endif
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    const auto dir = exe.parent_path();
    for (const auto& candidate : {dir / "content", dir.parent_path() / "content", dir.parent_path() / "share" / "kerbside" / "content"})
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    return dir / "content";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kerbside: a 3-D bus driving and parking game"};
    kerb::HeadlessOptions options;
    bool headless = false;
    std::string content, scenario, prefs;
    app.add_flag("--headless", headless, "Run without a window");
    app.add_option("--scenario", scenario, "Scenario script to play (headless)");
    app.add_option("--prefs", prefs, "Save file (headless default: a fresh temporary one)");
    app.add_option("--seed", options.seed, "Seed of the random source")->capture_default_str();
    app.add_option("--scene", options.scene, "Scene to start in (default: the build's first)");
    app.add_flag("--realtime", options.realtime, "Pace frames to the wall clock");
    app.add_option("--frames", options.frames, "Frames to run without a scenario (headless)")
        ->capture_default_str()
        // CLI11 reads "-1" into an unsigned count as 2^64-1: a run that never ends.
        ->check(CLI::Validator([](std::string& s) { return s.find('-') == std::string::npos ? std::string() : "a count of frames is 0 or more, not " + s; }, "FRAMES"));
    app.add_flag_callback("--scenario-help", [] { std::cout << kerb::Scenario::help_text(); throw CLI::Success(); }, "List the commands of scenario scripts and exit");
    app.add_option("--content", content, "Content directory (scenes, prefabs, sounds, build.json)");
    app.add_flag("--autopilot", options.autopilot,
                 "Let the autopilot drive the level along its route (headless: exit 0 when won, 1 when not)")
        ->excludes("--scenario");
#if KERB_HAS_DESKTOP
    kerb::DesktopOptions desktop;
    kerb::add_desktop_options(app, desktop);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    options.content_dir = content.empty() ? find_content_dir(argv[0]) : std::filesystem::path(content);
    options.scenario = scenario;
    options.prefs = prefs;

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
        kerb::ScratchSave scratch;
        std::filesystem::path save = options.prefs;
        // The autopilot's wins are not the player's: they go to a save of the run's own too.
        if (save.empty() && (set_length || desktop.autopilot) && scratch.make(error)) save = scratch.file();
        if (!kerb::open_save(engine, save.empty() ? kerb::Prefs::default_path() : save, error)) {
            std::cerr << "kerbside: " << error << '\n';
            return 2;
        }
        const int code = kerb::run_desktop(engine, desktop);
        engine.shutdown();
        return code;
    }
#else
    if (!headless) std::cerr << "kerbside: this build has no desktop player; running headless\n";
#endif
    return kerb::run_headless(options, std::cout, std::cerr);
}
