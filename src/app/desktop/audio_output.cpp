/*
 * Connects the engine's voices to an SDL device. The game's side passes the voices to the mixer
 * through sync, while SDL calls fill whenever the device wants more samples. The device opens
 * paused and starts only once the mixer and channel count match what was granted.
 */
#include "app/desktop/audio_output.hpp"

#include <SDL.h>

namespace kerb {

AudioOutput::~AudioOutput() {
    // Closing waits for the callback to return, so the mixer outlives every call into it.
    if (device_) SDL_CloseAudioDevice(device_);
}

bool AudioOutput::open(std::string& error) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The mixer is made before the device starts calling back.
    mixer_ = std::make_unique<AudioMixer>(want.freq, want.channels);
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (dev == 0) {
        error = SDL_GetError();
        mixer_.reset();
        return false;
    }
    // Only rate and channel count may differ from the request, so samples stay floats. The lock
    // keeps the callback out while the mixer is replaced.
    if (have.freq != want.freq || have.channels != want.channels) {
        SDL_LockAudioDevice(dev);
        mixer_ = std::make_unique<AudioMixer>(have.freq, have.channels);
        SDL_UnlockAudioDevice(dev);
    }
    channels_ = have.channels;
    device_ = dev;
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void AudioOutput::sync(const AudioSystem& audio) {
    if (mixer_ && device_) mixer_->sync(audio);
}

void AudioOutput::fill(void* self, unsigned char* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    // With two channels, 8192 bytes are 1024 frames of two 4-byte floats.
    const int frames = bytes / static_cast<int>(sizeof(float)) / out->channels_;
    if (out->mixer_)
        out->mixer_->mix(reinterpret_cast<float*>(stream), frames);
    else
        SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
}

}  // namespace kerb
