#pragma once
// The game's sounds of driving, the street and the menus, made by our own code when needed from
// a few numbers each, so no recording ships with the game: the engine note, brakes, tyres, the
// door, the reverse beeper, bumps, footsteps, the ambient bed of a town and the menu music.

namespace kerb {

class AudioSystem;

/// Clip names, as scenes set them on audio sources.
inline constexpr const char* kEngineIdleClip = "engine_idle";
inline constexpr const char* kEngineLoadClip = "engine_load";
inline constexpr const char* kAirBrakeClip = "air_brake";
inline constexpr const char* kTyreSquealClip = "tyre_squeal";
inline constexpr const char* kReverseBeepClip = "reverse_beep";
inline constexpr const char* kBumpClip = "bump";
inline constexpr const char* kDoorOpenClip = "door_open";
inline constexpr const char* kDoorCloseClip = "door_close";
inline constexpr const char* kFootstepClip = "footstep";
inline constexpr const char* kAmbientTownClip = "ambient_town";
inline constexpr const char* kAmbientParkClip = "ambient_park";
inline constexpr const char* kMenuMusicClip = "menu_music";

/// Fundamental frequency of both engine clips, Hz: a pitch of 1 plays the note of an engine
/// firing 50 times a second (a six-cylinder four-stroke at 1000 rpm).
inline constexpr float kEngineClipHz = 50.0f;

/// Adds every clip above to the engine's clips, each made when it is first needed (see
/// AudioSystem::add_clip_maker), replacing clips of the same names; a file in content/sounds
/// of the same name, loaded later, replaces the made one.
void add_game_sounds(AudioSystem& audio);

}  // namespace kerb
