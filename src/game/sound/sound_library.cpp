#include "game/sound/sound_library.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/audio.hpp"

namespace kerb {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// The same noise on every machine: a xorshift, not the standard library's engines.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1u) {}
    float operator()() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_ & 0xffffff) / static_cast<float>(0x800000) - 1.0f;
    }

private:
    std::uint32_t s_;
};

// A one-pole low-pass with its corner at `hz`.
class LowPass {
public:
    explicit LowPass(float hz) : a_(1.0f - std::exp(-kTau * hz / kRate)) {}
    float operator()(float x) { return y_ += a_ * (x - y_); }

private:
    float a_;
    float y_ = 0;
};

std::vector<float> silence(float seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f); }

float seconds_at(std::size_t i) { return static_cast<float>(i) / kRate; }

// `seconds` of sound, sample by sample from `at(t)`, t in seconds from the start, in order.
template <class F>
std::vector<float> render(float seconds, F&& at) {
    auto s = silence(seconds);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = at(seconds_at(i));
    return s;
}

// Scales to the given peak, so every clip's loudness is set by its sources' volumes.
void normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

// Blends the last `seconds` into the first ones, so a loop of noise has no seam.
void seamless(std::vector<float>& s, float seconds) {
    const auto n = std::min(s.size() / 2, static_cast<std::size_t>(seconds * kRate));
    const std::size_t start = s.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(n);
        s[i] = s[i] * w + s[start + i] * (1.0f - w);
    }
    s.resize(start);
}

// An engine note: whole periods of `kEngineClipHz` (441 samples each), so the loop joins
// without a seam at any pitch. Harmonic k has the strength 1 / k^rolloff; each firing adds a
// burst of noise shaped by the same period, the roughness that grows with load.
std::vector<float> engine_note(float rolloff, int harmonics, float roughness, std::uint32_t seed) {
    const std::size_t period = static_cast<std::size_t>(kRate / kEngineClipHz);
    std::vector<float> s(period * 110);  // 2.2 s, 2 s once the seam is blended away
    Noise noise(seed);
    LowPass body(1800.0f);
    // The harmonics repeat every period exactly, so one period of them is worked out and the
    // rest read from it: 110 times fewer sines, the note's start made in a millisecond on the
    // game's thread. Worked out from each period's start, the phases are more exact than from
    // the clip's, so the samples differ from a sample-by-sample sum only in their last bits.
    // The firing's envelope repeats too.
    std::vector<float> tone(period), envelope(period);
    for (std::size_t j = 0; j < period; ++j) {
        const float t = seconds_at(j);
        float v = 0;
        // Fixed phases that are not all zero, so the harmonics do not pile up into a spike.
        for (int k = 1; k <= harmonics; ++k)
            v += std::sin(kTau * kEngineClipHz * static_cast<float>(k) * t + 0.7f * static_cast<float>(k * k)) / std::pow(static_cast<float>(k), rolloff);
        tone[j] = v;
        const float phase = static_cast<float>(j) / static_cast<float>(period);
        envelope[j] = std::exp(-6.0f * phase);
    }
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = tone[i % period] + roughness * body(noise()) * envelope[i % period];
    seamless(s, 0.2f);  // ten whole periods
    normalise(s, 0.8f);
    return s;
}

std::vector<float> air_brake() {
    Noise noise(11);
    LowPass hiss(6000.0f), dull(900.0f);
    auto s = render(0.9f, [&](float t) {
        const float n = noise();
        return (hiss(n) - dull(n)) * std::min(1.0f, t / 0.01f) * std::exp(-3.5f * t);  // a band of hiss above the rumble
    });
    normalise(s, 0.7f);
    return s;
}

std::vector<float> tyre_squeal() {
    Noise noise(23);
    LowPass band(2500.0f);
    float phase = 0;
    auto s = render(1.0f, [&](float t) {
        // A whole number of vibrato cycles a second keeps the loop seamless.
        phase += kTau * (950.0f + 60.0f * std::sin(kTau * 6.0f * t)) / kRate;
        return 0.7f * std::sin(phase) + 0.3f * std::sin(2.03f * phase) + 0.35f * band(noise());
    });
    seamless(s, 0.05f);
    normalise(s, 0.6f);
    return s;
}

std::vector<float> reverse_beep() {
    auto s = render(1.0f, [](float t) {
        if (t >= 0.5f) return 0.0f;
        const float edge = std::min({1.0f, t / 0.01f, (0.5f - t) / 0.01f});
        return edge * (std::sin(kTau * 1100.0f * t) + 0.2f * std::sin(kTau * 3300.0f * t));
    });
    normalise(s, 0.6f);
    return s;
}

std::vector<float> bump() {
    Noise noise(37);
    LowPass click(3000.0f);
    float phase = 0;
    auto s = render(0.4f, [&](float t) {
        phase += kTau * (40.0f + 50.0f * std::exp(-12.0f * t)) / kRate;  // a thud that sinks
        return std::sin(phase) * std::exp(-9.0f * t) + 0.5f * click(noise()) * std::exp(-60.0f * t);
    });
    normalise(s, 0.9f);
    return s;
}

// A pneumatic door: a hiss, and a thump where the leaf stops (`thump_at` seconds in).
std::vector<float> door(float seconds, float thump_at, std::uint32_t seed) {
    Noise noise(seed);
    LowPass hiss(5000.0f), dull(700.0f);
    auto s = render(seconds, [&](float t) {
        const float n = noise();
        const float air = (hiss(n) - dull(n)) * std::min(1.0f, t / 0.03f) * std::exp(-2.5f * t) * 0.6f;
        const float since = t - thump_at;
        return air + (since >= 0 ? std::sin(kTau * 85.0f * since) * std::exp(-25.0f * since) : 0.0f);
    });
    normalise(s, 0.7f);
    return s;
}

std::vector<float> footstep() {
    Noise noise(53);
    LowPass scuff(1800.0f);
    auto s = render(0.14f, [&](float t) {
        return (0.6f * scuff(noise()) + 0.5f * std::sin(kTau * 110.0f * t)) * std::min(1.0f, t / 0.003f) * std::exp(-35.0f * t);
    });
    normalise(s, 0.6f);
    return s;
}

// A town far off: a low roar of traffic that swells now and then as a car goes by.
std::vector<float> ambient_town() {
    Noise noise(71);
    LowPass roar(250.0f), pass(900.0f);
    auto s = render(8.2f, [&](float t) {
        const float swell = 0.5f + 0.5f * std::sin(kTau * 0.25f * t) * std::sin(kTau * 0.11f * t + 1.0f);
        return roar(noise()) * 3.0f + pass(noise()) * 0.6f * swell * swell;
    });
    seamless(s, 0.2f);
    normalise(s, 0.5f);
    return s;
}

// A park: a soft wind and birds chirping at a few set moments.
std::vector<float> ambient_park() {
    Noise noise(89);
    LowPass wind(400.0f);
    const float chirps[] = {0.7f, 0.85f, 2.9f, 4.6f, 4.72f, 4.84f, 6.8f};
    auto s = render(8.2f, [&](float t) {
        float v = wind(noise()) * 2.0f * (0.6f + 0.4f * std::sin(kTau * 0.125f * t));
        for (float c : chirps) {
            const float d = t - c;
            if (d < 0 || d > 0.09f) continue;
            const float hz = 3200.0f + 1800.0f * d / 0.09f;
            v += 0.25f * std::sin(kTau * hz * d) * std::sin(std::numbers::pi_v<float> * d / 0.09f);
        }
        return v;
    });
    seamless(s, 0.2f);
    normalise(s, 0.4f);
    return s;
}

// Four bars at 120 beats a minute (8 s): C, G, A minor, F, a plucked arpeggio over a soft bass.
std::vector<float> menu_music() {
    auto s = silence(8.0f);
    auto midi = [](int n) { return 440.0f * std::pow(2.0f, static_cast<float>(n - 69) / 12.0f); };
    const int chords[4][3] = {{60, 64, 67}, {59, 62, 67}, {57, 60, 64}, {57, 60, 65}};
    const int bass[4] = {36, 43, 45, 41};
    const float beat = 0.5f;
    const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int bar = 0; bar < 4; ++bar) {
        const float bar_start = static_cast<float>(bar) * 4 * beat;
        // The bar's frequencies once, not once a sample.
        const float b = midi(bass[bar]);
        float note[3];
        for (int n = 0; n < 3; ++n) note[n] = midi(chords[bar][n] + 12);
        for (std::size_t i = static_cast<std::size_t>(bar_start * kRate); i < static_cast<std::size_t>((bar_start + 4 * beat) * kRate) && i < s.size(); ++i) {
            const float t = seconds_at(i) - bar_start;
            float v = 0.35f * std::sin(kTau * b * t) * (0.6f + 0.4f * std::exp(-1.5f * t)) * std::min(1.0f, t / 0.02f) *
                      std::min(1.0f, (4 * beat - t) / 0.05f);
            // Eighth notes walking up and down the chord.
            const int step = static_cast<int>(t / (beat / 2));
            const float at = t - static_cast<float>(step) * beat / 2;
            const float f = note[order[step % 8]];
            v += 0.25f * (std::sin(kTau * f * at) + 0.3f * std::sin(2 * kTau * f * at)) * std::min(1.0f, at / 0.004f) * std::exp(-7.0f * at);
            s[i] = v;
        }
    }
    normalise(s, 0.6f);
    return s;
}

}  // namespace

void add_game_sounds(AudioSystem& audio) {
    // Made when first needed (or ahead, on a thread of their own): together they take a tenth
    // of a second, and the menu needs only its music.
    audio.add_clip_maker(kEngineIdleClip, kRate, [] { return engine_note(1.6f, 12, 0.15f, 3); });
    audio.add_clip_maker(kEngineLoadClip, kRate, [] { return engine_note(0.9f, 24, 0.6f, 5); });
    audio.add_clip_maker(kAirBrakeClip, kRate, air_brake);
    audio.add_clip_maker(kTyreSquealClip, kRate, tyre_squeal);
    audio.add_clip_maker(kReverseBeepClip, kRate, reverse_beep);
    audio.add_clip_maker(kBumpClip, kRate, bump);
    audio.add_clip_maker(kDoorOpenClip, kRate, [] { return door(1.1f, 0.9f, 61); });
    audio.add_clip_maker(kDoorCloseClip, kRate, [] { return door(0.9f, 0.05f, 67); });
    audio.add_clip_maker(kFootstepClip, kRate, footstep);
    audio.add_clip_maker(kAmbientTownClip, kRate, ambient_town);
    audio.add_clip_maker(kAmbientParkClip, kRate, ambient_park);
    audio.add_clip_maker(kMenuMusicClip, kRate, menu_music);
}

}  // namespace kerb
