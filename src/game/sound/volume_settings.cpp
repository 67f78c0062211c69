/*
 * Keeps the audio system and the stored preferences in step for three volumes and mute. Setters
 * change the audio first and then store the same value; getters ask the audio alone, so stored
 * choices show only once apply_saved has run.
 */
#include "game/sound/volume_settings.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace kerb {

namespace {

const char* key_of(VolumeChannel c) {
    switch (c) {
        case VolumeChannel::music: return kMusicVolumeKey;
        case VolumeChannel::effects: return kEffectsVolumeKey;
        default: return kMasterVolumeKey;
    }
}

// Makes a stored value usable: 1.4 becomes 1 and -0.2 becomes 0, while anything not finite falls
// back to full volume.
float clamp_volume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

void apply(AudioSystem& audio, VolumeChannel c, float v) {
    switch (c) {
        case VolumeChannel::music: audio.set_group_volume(AudioGroup::music, v); break;
        case VolumeChannel::effects: audio.set_group_volume(AudioGroup::effects, v); break;
        default: audio.set_master_volume(v); break;
    }
}

}  // namespace

// Reads without writing back, so a value corrected by the clamp stays in the store as it was until
// the next set_volume. Missing keys give full volume and no mute.
void VolumeSettings::apply_saved(Engine& engine) {
    Prefs& prefs = engine.prefs();
    for (VolumeChannel c : {VolumeChannel::master, VolumeChannel::music, VolumeChannel::effects})
        apply(engine.audio(), c, clamp_volume(prefs.get_float(key_of(c), 1.0f)));
    engine.audio().set_muted(prefs.get_int(kSoundMutedKey, 0) != 0);
}

float VolumeSettings::volume(Engine& engine, VolumeChannel c) {
    const AudioSystem& audio = engine.audio();
    switch (c) {
        case VolumeChannel::music: return audio.group_volume(AudioGroup::music);
        case VolumeChannel::effects: return audio.group_volume(AudioGroup::effects);
        default: return audio.master_volume();
    }
}

void VolumeSettings::set_volume(Engine& engine, VolumeChannel c, float value) {
    // A slider gives no NaN; anything else that does changes nothing.
    if (!std::isfinite(value)) return;
    // Clamped before both uses, so what is heard and what is stored agree.
    const float v = std::clamp(value, 0.0f, 1.0f);
    apply(engine.audio(), c, v);
    engine.prefs().set_float(key_of(c), v);
}

bool VolumeSettings::muted(Engine& engine) { return engine.audio().muted(); }

void VolumeSettings::set_muted(Engine& engine, bool muted) {
    engine.audio().set_muted(muted);
    engine.prefs().set_int(kSoundMutedKey, muted ? 1 : 0);
}

}  // namespace kerb
