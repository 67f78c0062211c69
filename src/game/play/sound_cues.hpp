#pragma once
// The game's four cue clips, made at start-up so no sound file has to ship for them.

namespace kerb {

class AudioSystem;

/// Names of the clips, as scenes set them on AudioScript and the "buttonclick" source.
inline constexpr const char* kClickClip = "click";
inline constexpr const char* kSettingsClickClip = "settings_click";
inline constexpr const char* kLevelCompleteClip = "level_complete";
inline constexpr const char* kLevelFailedClip = "level_failed";

/// Adds the four clips to the engine's clips (replacing clips of the same names).
void add_sound_cues(AudioSystem& audio);

}  // namespace kerb
