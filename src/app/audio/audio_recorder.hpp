#pragma once
// Records what the player would hear: the engine's voices mixed, frame by frame, into memory,
// then written as a WAV file. Headless runs use it to make a recording of a drive that can be
// listened to and measured.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/audio/audio_mixer.hpp"

namespace kerb {

class AudioRecorder {
public:
    /// Records at `sample_rate` Hz in stereo (default 44100, the desktop device's rate).
    explicit AudioRecorder(int sample_rate = 44100);

    /// After each engine frame of `real_dt` seconds: mixes that long a stretch of what plays now.
    /// Fractions of a sample carry over, so the recording's length matches the run's.
    void capture(const AudioSystem& audio, double real_dt);

    int sample_rate() const { return mixer_.sample_rate(); }
    /// Left and right interleaved, -1..1.
    const std::vector<float>& samples() const { return samples_; }
    /// Recorded length in seconds.
    double seconds() const { return static_cast<double>(samples_.size() / 2) / mixer_.sample_rate(); }
    /// The two channels averaged.
    std::vector<float> mono() const;

    /// Writes a 16-bit PCM stereo WAV through a temporary file beside `file`, renamed into place
    /// once complete. False with the reason when it cannot be written.
    bool write_wav(const std::filesystem::path& file, std::string& error) const;

private:
    AudioMixer mixer_;
    std::vector<float> samples_;
    double owed_ = 0;  // samples not yet mixed, fractions included
};

}  // namespace kerb
