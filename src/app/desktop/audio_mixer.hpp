#pragma once
// Mixes the engine's voices for the sound device. The main thread tells the mixer once a frame
// which voices play; the device's thread pulls samples. Each voice keeps its own read cursor
// here, so sound runs smoothly between frames whatever the frame rate.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/audio.hpp"

namespace kerb {

class AudioMixer {
public:
    /// `sample_rate` of the device in Hz, `channels` interleaved (the clips are mono and go to
    /// every channel).
    AudioMixer(int sample_rate, int channels);

    /// Main thread, once a frame: the voices playing now and the listener volume (0..1). New
    /// voices start from their position; voices no longer listed stop at once.
    void sync(const std::vector<Voice>& voices, float listener_volume);

    /// Device thread: writes `frames` frames of interleaved samples into `out`, clipped to
    /// -1..1. Silence when nothing plays.
    void mix(float* out, int frames);

    /// Voices still sounding (tests).
    std::size_t sounding() const;

private:
    struct Playing {
        std::shared_ptr<const AudioClip> clip;
        double cursor = 0;  // in clip samples
        double engine_position = 0;  // seconds, as the engine last reported it
        float volume = 1;
        bool loop = false;
        bool ended = false;
        bool seen = false;
    };
    int sample_rate_;
    int channels_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Playing> playing_;
    float listener_volume_ = 1.0f;
    std::vector<float> scratch_;
};

}  // namespace kerb
