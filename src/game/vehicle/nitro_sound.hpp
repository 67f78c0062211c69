#pragma once
// The nitro's sound: a rush of burning gas over a low roar, made at start-up like the game's
// other cues, and looped while the nitro button is held.

namespace kerb {

class AudioSystem;

/// Name of the clip, as the level's nitro sound source names it.
inline constexpr const char* kNitroClip = "nitro";

/// Adds the nitro clip (one second, seamless when looped) to the engine's clips.
void add_nitro_sound(AudioSystem& audio);

}  // namespace kerb
