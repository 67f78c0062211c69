#pragma once
// Measures of a recording: how loud, whether it clipped or held anything that is not a
// number, and the pitch of its strongest periodic sound.

#include <cstddef>
#include <span>

namespace kerb {

struct SoundLevels {
    float peak = 0;              ///< largest magnitude of a finite sample
    float rms = 0;               ///< root mean square of the finite samples
    std::size_t clipped = 0;     ///< samples at or past full scale (magnitude >= 0.999)
    std::size_t not_finite = 0;  ///< NaN or infinite samples
};

/// Levels of `samples` (any channel layout: every sample counts).
SoundLevels measure_levels(std::span<const float> samples);

/// The fundamental frequency in Hz of the periodic sound in `samples` (mono, `sample_rate` Hz),
/// between `min_hz` and `max_hz`; 0 when nothing periodic enough is there (silence, noise).
/// It is the YIN estimate: the lag with the smallest normalised difference of the signal from
/// itself shifted, so a sound whose fundamental is weak still reads at its true pitch. Needs
/// at least two periods of `min_hz`; the sound is averaged down towards 11 kHz first.
float estimate_pitch(std::span<const float> samples, int sample_rate, float min_hz, float max_hz);

}  // namespace kerb
