#include "game/play/audio_script.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace kerb {

AudioScript* AudioScript::instance(Engine& engine) { return engine.statics<Statics>().instance.get(); }

void AudioScript::awake() { engine().statics<Statics>().instance = ref(this); }

void AudioScript::start() { audioSource = ref(object().get_component<AudioSource>()); }

void AudioScript::play(const std::shared_ptr<const AudioClip>& clip) {
    if (AudioSource* source = audioSource.get()) source->play_one_shot(clip);
}

void AudioScript::PlayClickSound() { play(clickClip); }
void AudioScript::PlaySettingsClickSound() { play(settingsClickClip); }
void AudioScript::PlayLevelCompleteSound() { play(levelCompleteClip); }
void AudioScript::PlayLevelFailedSound() { play(levelFailedClip); }

std::shared_ptr<const AudioClip> AudioScript::clip_named(const std::string& name) const {
    // Scene data sets clips before the object is placed in its scene, so the engine is
    // reached through the object, which exists by then.
    if (name.empty()) return nullptr;
    auto clip = engine().audio().clip(name);
    // The loader checks the clips of audio sources only; a misspelt cue would be silent.
    if (!clip) engine().log().write(fmt::format("AudioScript: no sound clip '{}'", name));
    return clip;
}

}  // namespace kerb
