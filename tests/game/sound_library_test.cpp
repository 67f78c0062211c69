// The game's made sounds are the same samples whoever makes them and whenever: on first use on
// the game's thread, or ahead on the thread of their own; the engine notes loop as notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <numbers>
#include <thread>

#include "engine/audio.hpp"
#include "game/sound/sound_library.hpp"

namespace kerb::test {
namespace {

constexpr const char* kMade[] = {kEngineIdleClip, kEngineLoadClip, kAirBrakeClip,  kTyreSquealClip,  kReverseBeepClip, kBumpClip,
                                 kDoorOpenClip,   kDoorCloseClip,  kFootstepClip,  kAmbientTownClip, kAmbientParkClip, kMenuMusicClip};

TEST(GameSounds, AreTheSameSamplesMadeOnFirstUseOrAhead) {
    AudioSystem on_use, ahead;
    add_game_sounds(on_use);
    add_game_sounds(ahead);
    // The start makes none of them.
    EXPECT_EQ(on_use.clips_to_make(), std::size(kMade));
    // Made here last first, so a maker that leaned on another's state would show.
    for (auto it = std::rbegin(kMade); it != std::rend(kMade); ++it) on_use.clip(*it);
    ahead.make_clips_ahead();
    while (ahead.clips_to_make() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const char* name : kMade) {
        SCOPED_TRACE(name);
        auto a = on_use.clip(name), b = ahead.clip(name);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->sample_rate, b->sample_rate);
        ASSERT_EQ(a->samples.size(), b->samples.size());
        EXPECT_GT(a->samples.size(), 0u);
        EXPECT_EQ(std::memcmp(a->samples.data(), b->samples.data(), a->samples.size() * sizeof(float)), 0);
    }
}

// Strength of `hz` in the clip: the size of its term in the clip's Fourier series.
float strength(const AudioClip& c, float hz) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        sum += static_cast<double>(c.samples[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) / c.sample_rate);
    return static_cast<float>(2.0 * std::abs(sum) / static_cast<double>(c.samples.size()));
}

// The engine notes loop under a voice at any pitch, so they are whole periods of the
// fundamental that join without a click; they ring at its harmonics and not between them, each
// harmonic as much weaker than the one below as the note's fall-off makes it (the idle note
// mellow, the note under load bright).
TEST(GameSounds, EngineNotesAreWholePeriodsOfTheirHarmonics) {
    struct Case {
        const char* name;
        float rolloff;  // harmonic k at 1 / k^rolloff of the fundamental
    };
    for (const Case& c : {Case{kEngineIdleClip, 1.6f}, Case{kEngineLoadClip, 0.9f}}) {
        SCOPED_TRACE(c.name);
        AudioSystem audio;
        add_game_sounds(audio);
        const auto clip = audio.clip(c.name);
        ASSERT_TRUE(clip);
        const auto period = static_cast<std::size_t>(static_cast<float>(clip->sample_rate) / kEngineClipHz);
        ASSERT_EQ(period, 441u);
        EXPECT_EQ(clip->samples.size() % period, 0u);
        EXPECT_NEAR(clip->length(), 2.0, 0.05);
        float peak = 0, step = 0;
        for (std::size_t i = 0; i < clip->samples.size(); ++i) {
            peak = std::max(peak, std::fabs(clip->samples[i]));
            if (i > 0) step = std::max(step, std::fabs(clip->samples[i] - clip->samples[i - 1]));
        }
        EXPECT_NEAR(peak, 0.8f, 1e-4f);
        EXPECT_LE(std::fabs(clip->samples.front() - clip->samples.back()), step);
        const float fundamental = strength(*clip, kEngineClipHz);
        for (int k = 1; k <= 3; ++k) {
            const float hz = static_cast<float>(k) * kEngineClipHz;
            const float harmonic = strength(*clip, hz);
            EXPECT_NEAR(harmonic / fundamental, std::pow(static_cast<float>(k), -c.rolloff), 0.1f * std::pow(static_cast<float>(k), -c.rolloff)) << hz << " Hz";
            EXPECT_GT(harmonic, 10 * strength(*clip, hz + kEngineClipHz / 2)) << hz + kEngineClipHz / 2 << " Hz";
        }
    }
}

}  // namespace
}  // namespace kerb::test
