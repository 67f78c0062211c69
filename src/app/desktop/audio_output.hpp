#pragma once
// The sound device (SDL2 audio): plays the engine's voices through an AudioMixer.

#include <memory>
#include <string>

#include "app/audio/audio_mixer.hpp"

namespace kerb {

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Opens the default device and starts it; SDL's audio must be initialised. False with
    /// SDL's reason when there is no device (the game then plays silent).
    bool open(std::string& error);
    bool is_open() const { return device_ != 0; }
    /// Once a frame: what plays now.
    void sync(const AudioSystem& audio);

private:
    static void fill(void* self, unsigned char* stream, int bytes);
    unsigned device_ = 0;
    int channels_ = 2;
    std::unique_ptr<AudioMixer> mixer_;
};

}  // namespace kerb
