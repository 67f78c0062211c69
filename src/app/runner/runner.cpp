/*
 * Sets up an engine with content, a save store and a starting scene, and plays a run without a
 * window. The set-up steps are separate functions that report failure through a message, and the
 * headless run calls them in a fixed order: types and content, save file, start options,
 * preferences, first scene. One frame function advances the engine, records sound and counts
 * frames, and it is handed to whichever of the scenario, the autopilot or the plain loop drives
 * the run.
 */
#include "app/runner/runner.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/audio/audio_recorder.hpp"
#include "app/audio/sound_analysis.hpp"
#include "app/runner/autopilot_run.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "engine/sound_loader.hpp"
#include "game/install.hpp"
#include "packages/adsdk/ad_inventory.hpp"
#include "game/shell/splash_controller.hpp"
#include "game/sound/volume_settings.hpp"

namespace kerb {

namespace {

// A directory of the run's own for the save file, removed with everything in it at the end.
class TempDir {
public:
    // Tries up to 100 random names. create_directory returns false for a directory that already
    // exists, so a name in use is skipped and not shared with another run.
    bool make(std::string& error) {
        std::error_code ec;
        const auto base = std::filesystem::temp_directory_path(ec);
        // The comma expression sets the message and still returns false.
        if (ec) return error = "no temporary directory: " + ec.message(), false;
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto p = base / fmt::format("kerbside-{:08x}{:08x}", rd(), rd());
            if (std::filesystem::create_directory(p, ec)) {
                path_ = p;
                return true;
            }
        }
        return error = "cannot make a temporary directory in " + base.string(), false;
    }
    ~TempDir() {
        std::error_code ec;
        // An empty path_ means make() did not succeed, so there is nothing to remove. The
        // error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One line for a run without a script. Game time alone reads like a hang when a dialog held the
// clock at time scale 0, so the stopped time and the wall time stand beside it.
std::string headless_summary(std::uint64_t frames, double game_time, double stopped, double wall, const Scene* scene, bool quit) {
    return fmt::format("kerbside: headless run of {} frames, {:.2f} s of game time{}, {:.2f} s of wall time, in scene '{}'{}", frames, game_time,
                       stopped > 0 ? fmt::format(" (clock stopped for {:.2f} s)", stopped) : "", wall, scene ? scene->name() : "",
                       quit ? "; the game quit" : "");
}

}  // namespace

bool prepare_game(Engine& engine, const std::filesystem::path& content_dir, std::string& error) {
    install_game(engine);
    return prepare_content(engine, content_dir, error);
}

// Only the build list can make this return false; the run goes on whether or not the sounds and
// the ads could be loaded.
bool prepare_content(Engine& engine, const std::filesystem::path& content_dir, std::string& error) {
    std::vector<std::string> scenes;
    if (!read_build_list(content_dir, scenes, error)) return false;
    engine.set_build_scenes(std::move(scenes));
    engine.set_scene_loader(SceneLoader(content_dir).builder());
    load_sounds(engine.audio(), content_dir / "sounds", engine.log());
    // A bad inventory is logged and the game plays on with ads that never fill.
    std::string ads_error;
    load_ad_inventory(engine, content_dir / "ads.json", ads_error);
    return true;
}

std::string unknown_scene_message(const Engine& engine, const std::string& scene) {
    std::string names;
    for (const auto& n : engine.build_scenes()) {
        if (!names.empty()) names += ", ";
        names += n.find(' ') == std::string::npos ? n : '"' + n + '"';
    }
    return fmt::format("no scene '{}' in the build's scene list; the scenes are {}", scene, names);
}

// Splits at the first '=', so a key cannot hold one: "cash=500" gives the key "cash" and 500,
// while "a=b=1" fails because "b=1" is not a number.
bool parse_pref_setting(const std::string& text, PrefSetting& out, std::string& error) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = fmt::format("a preference is written as KEY=N, not '{}'", text);
        return false;
    }
    const std::string number = text.substr(eq + 1);
    std::int32_t value = 0;
    const char* end = number.data() + number.size();
    // from_chars reports a value beyond 32 bits through ec and stops at the first character it
    // cannot use, so "12x" is caught by at != end. It takes no leading '+' or blank.
    const auto [at, ec] = std::from_chars(number.data(), end, value);
    if (number.empty() || ec != std::errc() || at != end) {
        error = fmt::format("the preference '{}' needs a whole number within 32 bits after '=', not '{}'", text.substr(0, eq), number);
        return false;
    }
    out = PrefSetting{text.substr(0, eq), value};
    return true;
}

void apply_pref_settings(Engine& engine, const std::vector<PrefSetting>& settings) {
    for (const auto& s : settings) engine.prefs().set_int(s.key, s.value);
}

// The save has to be open before this call, since the stored volumes are applied here. With an
// empty scene name the build list must hold at least one scene, because front() of an empty vector
// is undefined.
bool start_game(Engine& engine, const std::string& scene, std::string& error) {
    const std::string name = scene.empty() ? engine.build_scenes().front() : scene;
    VolumeSettings::apply_saved(engine);
    if (engine.build_index_of(name) < 0) {
        error = unknown_scene_message(engine, name);
        return false;
    }
    // Remembers where the log stood, so that the error text is the last line this load wrote and
    // not one left from earlier.
    const std::size_t log_from = engine.log().size();
    if (!engine.load_scene_now(name)) {
        const auto lines = engine.log().lines(log_from);
        error = lines.empty() ? fmt::format("scene '{}' could not be loaded", name) : lines.back();
        return false;
    }
    return true;
}

void apply_start_options(Engine& engine, const HeadlessOptions& options) { SplashOptions::of(engine).skip_wait = options.skip_splash_wait; }

bool open_save(Engine& engine, const std::filesystem::path& file, std::string& error) {
    if (engine.prefs().open(file) != Prefs::OpenResult::not_a_file) return true;
    std::error_code ec;
    // The directory test only picks the wording; the save has been refused by this point.
    error = fmt::format("the save file {} is {}", file.string(), std::filesystem::is_directory(file, ec) ? "a directory" : "not a regular file");
    return false;
}

int run_headless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
    std::string script;
    if (!options.scenario.empty()) {
        // A directory opens and reads as nothing, which would pass as a scenario that ran.
        std::error_code ec;
        if (std::filesystem::is_directory(options.scenario, ec)) {
            err << fmt::format("kerbside: the scenario {} is a directory\n", options.scenario.string());
            return Scenario::kMalformed;
        }
        // Opened as binary, so line ends arrive as they are in the file; the scenario's tokenizer
        // takes '\r' as a blank.
        std::ifstream in(options.scenario, std::ios::binary);
        if (!in) {
            err << fmt::format("kerbside: cannot read the scenario {}\n", options.scenario.string());
            return Scenario::kMalformed;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        script = std::move(ss).str();
    }
    // Declared outside the engine's block, so the directory with the save file in it outlives the
    // engine and is removed only after the engine is gone.
    TempDir temp;
    std::filesystem::path prefs_file = options.prefs;
    std::string error;
    if (prefs_file.empty()) {
        if (!temp.make(error)) {
            err << "kerbside: " << error << '\n';
            return Scenario::kMalformed;
        }
        prefs_file = temp.path() / "prefs.dat";
    }

    int code = Scenario::kPassed;
    {
        Engine engine(EngineConfig{options.seed});
        engine.log().set_echo(options.echo_log);
        if (options.install) options.install(engine);
        // With an install hook only the content is prepared, because prepare_game would register
        // the game's own types on top of the hook's.
        if (!(options.install ? prepare_content(engine, options.content_dir, error) : prepare_game(engine, options.content_dir, error))) {
            err << "kerbside: " << error << '\n';
            return Scenario::kMalformed;
        }
        if (!open_save(engine, prefs_file, error)) {
            err << "kerbside: " << error << '\n';
            return Scenario::kMalformed;
        }
        apply_start_options(engine, options);
        // Tested here although start_game tests it too: a name the build does not hold is a bad
        // option and ends with kMalformed, while a failure of start_game gives kFailed. It also
        // comes before the preferences are written, so a bad name leaves them unchanged.
        if (!options.scene.empty() && engine.build_index_of(options.scene) < 0) {
            err << "kerbside: " << unknown_scene_message(engine, options.scene) << '\n';
            return Scenario::kMalformed;
        }
        apply_pref_settings(engine, options.prefs_before);
        if (!start_game(engine, options.scene, error)) {
            err << "kerbside: " << error << '\n';
            return Scenario::kFailed;
        }

        constexpr double kFrame = 1.0 / 60.0;
        const auto began = std::chrono::steady_clock::now();
        std::uint64_t frames = 0;
        double stopped = 0;  // real seconds of frames that ran at time scale 0
        std::optional<AudioRecorder> recorder;
        if (!options.record_audio.empty()) recorder.emplace();
        auto frame = [&] {
            engine.frame(kFrame);
            // Captures the same length of time as the frame just run, so the recording keeps step
            // with the frames.
            if (recorder) recorder->capture(engine.audio(), kFrame);
            ++frames;
            if (engine.clock().delta_time() == 0) stopped += engine.clock().unscaled_delta_time();
            // Sleeps until a deadline counted from the start and not for a fixed time, so small
            // delays do not add up: frame 90 is due 1.5 s after began. The count above must
            // already include this frame.
            if (options.realtime)
                std::this_thread::sleep_until(began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(kFrame * static_cast<double>(frames))));
        };

        if (!options.scenario.empty()) {
            Scenario scenario(engine, out, err);
            // Replaces the scenario's own frame function, so that recording, counting and pacing
            // also happen for scripted frames.
            scenario.set_frame_function(frame);
            code = scenario.run(script, options.scenario.string());
        } else if (options.autopilot) {
            code = run_autopilot(engine, frame, err);
        } else {
            while (frames < options.frames && !engine.host().quit_requested()) frame();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            err << headless_summary(frames, engine.clock().time(), stopped, wall, engine.active_scene(), engine.host().quit_requested()) << '\n';
        }
        if (recorder) {
            if (recorder->write_wav(options.record_audio, error)) {
                const SoundLevels l = measure_levels(recorder->samples());
                err << fmt::format("kerbside: recorded {:.2f} s of sound to {}: peak {:.3f}, rms {:.3f}, {} samples clipped, {} not a number\n",
                                   recorder->seconds(), options.record_audio.string(), l.peak, l.rms, l.clipped, l.not_finite);
            } else {
                err << "kerbside: the recording was not saved: " << error << '\n';
                // A recording that could not be written turns a pass into a failure, but leaves an
                // earlier failure code as it is.
                if (code == Scenario::kPassed) code = Scenario::kFailed;
            }
        }
        engine.shutdown();
    }
    return code;
}

}  // namespace kerb
