#pragma once
// The click of the screens that use the scene's sound cue service.

#include "game/play/audio_script.hpp"

namespace kerb {

/// Plays the click cue of the scene's sound cue service; silent when the scene has none.
inline void play_click_cue(Engine& engine) {
    if (AudioScript* cues = AudioScript::instance(engine)) cues->PlayClickSound();
}

}  // namespace kerb
