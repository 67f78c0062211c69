#include "game/vehicle/nitro_sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/audio.hpp"

namespace kerb {

void add_nitro_sound(AudioSystem& audio) {
    constexpr int kRate = 22050;
    // Whole cycles of every tone fit the second, so the loop has no seam.
    constexpr float kRoar = 55.0f, kFlutter = 9.0f;
    auto clip = std::make_shared<AudioClip>();
    clip->name = kNitroClip;
    clip->sample_rate = kRate;
    clip->samples.reserve(kRate);
    // A noise source of its own, so making the sound draws nothing from the game's random
    // numbers and is the same on every run.
    std::uint32_t state = 0x9e3779b9u;
    float low = 0.0f, band = 0.0f;
    for (int i = 0; i < kRate; ++i) {
        state = state * 1664525u + 1013904223u;
        const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        // Two one-pole filters: a hiss without its harshest top, and a duller rush beneath it.
        band += 0.35f * (white - band);
        low += 0.06f * (white - low);
        const float t = static_cast<float>(i) / kRate;
        const float flutter = 0.8f + 0.2f * std::sin(2.0f * std::numbers::pi_v<float> * kFlutter * t);
        const float roar = std::sin(2.0f * std::numbers::pi_v<float> * kRoar * t) + 0.5f * std::sin(4.0f * std::numbers::pi_v<float> * kRoar * t);
        clip->samples.push_back(std::clamp(flutter * (0.28f * band + 0.9f * low) + 0.16f * roar, -1.0f, 1.0f));
    }
    audio.add_clip(std::move(clip));
}

}  // namespace kerb
