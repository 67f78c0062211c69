#pragma once
// The player's sound settings: master, music and effects volumes and mute, kept in the
// preferences store and applied to the engine's audio. Any screen with volume controls (the
// pause dialog's options, the main menu's) reads and changes them here.
//
// Stored under keys of the game's own that no other setting uses:
//   "MasterVolume", "MusicVolume", "EffectsVolume"  float 0..1, default 1
//   "SoundMuted"                                    int 0 or 1, default 0
// They sit under the listener volume, which the game itself sets (the pause silences it), so
// pausing and resuming never changes what the player chose.

#include "engine/audio.hpp"

namespace kerb {

class Engine;

/// One of the player's volume controls.
enum class VolumeChannel { master = 0, music = 1, effects = 2 };

inline constexpr const char* kMasterVolumeKey = "MasterVolume";
inline constexpr const char* kMusicVolumeKey = "MusicVolume";
inline constexpr const char* kEffectsVolumeKey = "EffectsVolume";
inline constexpr const char* kSoundMutedKey = "SoundMuted";

struct VolumeSettings {
    /// Reads the stored settings into the engine's audio (start-up, each scene with controls).
    /// A stored value that is not a number in 0..1 reads as the nearest one (NaN as the default).
    static void apply_saved(Engine& engine);
    /// The volume of a channel now, 0..1.
    static float volume(Engine& engine, VolumeChannel channel);
    /// Sets a channel's volume (clamped to 0..1), heard at once and stored.
    static void set_volume(Engine& engine, VolumeChannel channel, float value);
    static bool muted(Engine& engine);
    /// Mutes or unmutes everything, heard at once and stored.
    static void set_muted(Engine& engine, bool muted);
};

}  // namespace kerb
