#pragma once
// Mixes the engine's voices for a sound device or a recording. The main thread tells the mixer
// once a frame which voices play, how loud, at what pitch and on which side; the device's
// thread pulls samples. Each voice keeps its own read cursor here, so sound runs smoothly
// between frames whatever the frame rate, and loudness glides to each new value over one
// buffer rather than stepping (a step is heard as a click).

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/audio.hpp"

namespace kerb {

class AudioMixer {
public:
    /// `sample_rate` of the device in Hz, `channels` interleaved: with two or more, the first
    /// is left and the second right (the clips are mono and are panned between them; further
    /// channels get the unpanned sound).
    AudioMixer(int sample_rate, int channels);

    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }

    /// Main thread, once a frame: the voices playing now with the system's volumes. New voices
    /// start from their position; voices no longer listed stop at once (except the last
    /// moments of a clip the engine counted as over a little early).
    void sync(const AudioSystem& audio);

    /// Loudest a mix comes out, of full scale: louder moments are turned down to it for a
    /// moment instead of clipping.
    static constexpr float kCeiling = 0.95f;

    /// Device thread (one thread at a time): writes `frames` frames of interleaved samples into
    /// `out`, within -kCeiling..kCeiling. Silence when nothing plays.
    void mix(float* out, int frames);

    /// Voices still sounding (tests).
    std::size_t sounding() const;

private:
    struct Playing {
        std::shared_ptr<const AudioClip> clip;
        double cursor = 0;           // in clip samples
        double engine_position = 0;  // seconds, as the engine last reported it
        float left = 0, right = 0;          // gains reached at the end of the last buffer
        float target_left = 0, target_right = 0;
        float pitch = 1;
        bool loop = false;
        bool ended = false;
        bool seen = false;
        bool fresh = true;  // not mixed yet: starts at its target loudness
    };
    int sample_rate_;
    int channels_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Playing> playing_;
    std::vector<float> scratch_;  // left and right, interleaved
    float limiter_gain_ = 1.0f;   // what the mix is turned down to now (1: not at all)
    float limiter_release_;       // share of the way back to 1 each frame
    int limiter_hold_frames_;     // 50 ms: how long a cut holds before it lets go
    int limiter_hold_ = 0;        // frames of the hold still to go
};

}  // namespace kerb
