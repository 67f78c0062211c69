#include "game/play/sound_cues.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio.hpp"

namespace kerb {

namespace {

constexpr int kRate = 22050;

struct Note {
    float frequency;  // Hz
    float seconds;
};

// A run of sine notes with a short attack and an exponential fade on each, so nothing clicks
// at the note edges.
std::shared_ptr<AudioClip> tune(const char* name, const std::vector<Note>& notes, float gain, float decay) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sample_rate = kRate;
    for (const Note& n : notes) {
        const int count = static_cast<int>(n.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float attack = std::min(1.0f, t / 0.005f);
            const float envelope = attack * std::exp(-decay * t);
            const float wave = std::sin(2.0f * std::numbers::pi_v<float> * n.frequency * t) +
                               0.3f * std::sin(4.0f * std::numbers::pi_v<float> * n.frequency * t);
            clip->samples.push_back(gain * envelope * wave / 1.3f);
        }
    }
    return clip;
}

}  // namespace

void add_sound_cues(AudioSystem& audio) {
    audio.add_clip(tune(kClickClip, {{1400.0f, 0.04f}}, 0.5f, 60.0f));
    audio.add_clip(tune(kSettingsClickClip, {{900.0f, 0.05f}}, 0.5f, 50.0f));
    // A rising major arpeggio for the win, a falling minor third for the loss.
    audio.add_clip(tune(kLevelCompleteClip, {{523.25f, 0.14f}, {659.25f, 0.14f}, {783.99f, 0.14f}, {1046.5f, 0.5f}}, 0.45f, 4.0f));
    audio.add_clip(tune(kLevelFailedClip, {{392.0f, 0.25f}, {311.13f, 0.25f}, {261.63f, 0.6f}}, 0.45f, 3.0f));
}

}  // namespace kerb
