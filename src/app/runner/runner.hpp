#pragma once
// The headless runner: the game with no window, frames of 1/60 s of real time run as fast as
// the machine allows (or paced to the wall clock), a seeded random source, silent audio and a
// save file of its own; optionally driven by a scenario script.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kerb {

class Engine;

/// Makes an engine ready to run the game from `content_dir`: registers the game's types, then
/// `prepare_content`. False with a message when the content cannot be used. The desktop player
/// calls it too.
bool prepare_game(Engine& engine, const std::filesystem::path& content_dir, std::string& error);

/// The build's scene list (`build.json`), the scene loader and the sound clips (`sounds/*.wav`),
/// for an engine whose types are registered.
bool prepare_content(Engine& engine, const std::filesystem::path& content_dir, std::string& error);

/// The message for a scene the build's list does not hold, naming those it does (names with a
/// space in double quotes, as a shell takes them).
std::string unknown_scene_message(const Engine& engine, const std::string& scene);

/// Binds the engine's store to the save file `file`. False with a message when the path names
/// a directory or other non-file, which a host refuses; a save that cannot be read or that
/// another game holds is only reported in the log, and the game plays on without saving. The
/// desktop player calls it too.
bool open_save(Engine& engine, const std::filesystem::path& file, std::string& error);

/// Loads the scene a run starts in: `scene`, or the build's first scene when empty, after
/// applying the player's stored volume settings. False with a message when the scene is not in
/// the build or does not load.
bool start_game(Engine& engine, const std::string& scene, std::string& error);

/// An int preference written before a run starts (`--pref KEY=N`): a bus chosen for the
/// autopilot, cash for a garage run.
struct PrefSetting {
    std::string key;
    std::int32_t value = 0;
};

/// Reads "KEY=N": a key that is not empty, '=' and a whole number within 32 bits. False with a
/// message otherwise.
bool parse_pref_setting(const std::string& text, PrefSetting& out, std::string& error);

/// Writes the settings into the engine's store, in order (a later one of the same key wins).
void apply_pref_settings(Engine& engine, const std::vector<PrefSetting>& settings);

struct HeadlessOptions {
    /// Scenes, prefabs, sounds and build.json.
    std::filesystem::path content_dir;
    /// Script to play; empty: run `frames` frames (or until the game quits) and print a summary.
    std::filesystem::path scenario;
    /// Save file; empty: a fresh temporary file, removed when the run ends.
    std::filesystem::path prefs;
    /// Seed of the random source (default 1).
    std::uint64_t seed = 1;
    /// Int preferences written into the save before the starting scene loads.
    std::vector<PrefSetting> prefs_before;
    /// Starting scene; empty: the build's first scene.
    std::string scene;
    /// Paces frames to the wall clock instead of running them as fast as possible.
    bool realtime = false;
    /// Plays the starting level with the game's autopilot until it is won or lost, instead of
    /// a scenario or a number of frames (default off).
    bool autopilot = false;
    /// Frames of a run without a scenario or the autopilot (default 600, 10 s).
    std::uint64_t frames = 600;
    /// The splash loads the menu at once instead of after its designed wait (default off).
    bool skip_splash_wait = false;
    /// Records what a player would hear (the mixer's output, 44.1 kHz stereo) for the whole run
    /// into this WAV file, and reports its levels when the run ends; empty: no recording.
    std::filesystem::path record_audio;
    /// Writes the game's log to standard error as it runs (default on).
    bool echo_log = true;
    /// Registers the types scenes use; empty: the game's own (tests bring their own).
    std::function<void(Engine&)> install;
};

/// Hands the options that concern the game itself (not the host) to an engine set up with
/// `prepare_game`, before its first scene. The desktop player's start calls it too.
void apply_start_options(Engine& engine, const HeadlessOptions& options);

/// Runs the game headless. Dumps go to `out`; the summary, failures and errors to `err`.
/// Returns the exit code: 0 success (with the autopilot: the level won), 1 a failed expectation,
/// a start-up scene that does not load, a level the autopilot did not win or a recording that
/// could not be written, 2 a malformed
/// scenario, an unknown path, content or options that cannot be used, or a scene with no route
/// for the autopilot.
int run_headless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kerb
