// The mixer's cost per device buffer with 32 voices playing: the game's own clips (engine notes,
// tyres, beeper, ambient, music), looping, each pitched and panned differently, loudness
// changing every frame as a drive does. The goal is under 5 % of the buffer's duration on one
// core; `buffer_share` reports the measured fraction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/audio/audio_mixer.hpp"
#include "engine/engine.hpp"
#include "game/sound/sound_library.hpp"

namespace {

using namespace kerb;

constexpr int kVoices = 32;
constexpr int kRate = 44100;

void BM_Mix32Voices(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    Engine engine;
    add_game_sounds(engine.audio());
    const char* clips[] = {kEngineIdleClip, kEngineLoadClip, kTyreSquealClip, kReverseBeepClip, kAmbientTownClip, kMenuMusicClip, kAmbientParkClip};
    GameObject& ear = engine.create_object("ear");
    ear.add_component<AudioListener>();
    std::vector<AudioSource*> sources;
    for (int i = 0; i < kVoices; ++i) {
        GameObject& o = engine.create_object("voice" + std::to_string(i));
        o.transform().set_position({static_cast<float>(i % 8) * 6.0f - 20.0f, 0.0f, static_cast<float>(i / 8) * 10.0f});
        auto& s = o.add_component<AudioSource>();
        s.clip = engine.audio().clip(clips[i % 7]);
        s.loop = true;
        s.spatial_blend = 1.0f;
        s.pitch = 0.6f + 0.05f * static_cast<float>(i);
        s.play();
        sources.push_back(&s);
    }
    AudioMixer mixer(kRate, 2);
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    mixer.sync(engine.audio());
    mixer.mix(out.data(), frames);
    if (mixer.sounding() != kVoices) {
        std::fprintf(stderr, "mixer_bench: %zu voices sounding, not %d\n", mixer.sounding(), kVoices);
        std::abort();
    }
    int n = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // As in a game frame: volumes and pitches move, the voices follow, the mixer hears of it
        // and mixes.
        ++n;
        for (int i = 0; i < kVoices; ++i) {
            sources[static_cast<std::size_t>(i)]->volume = 0.5f + 0.4f * static_cast<float>((n + i) % 10) / 10.0f;
            sources[static_cast<std::size_t>(i)]->pitch = 0.6f + 0.05f * static_cast<float>((n + i) % 30);
        }
        engine.audio().advance(static_cast<double>(frames) / kRate);
        mixer.sync(engine.audio());
        mixer.mix(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (mixer.sounding() != kVoices) {
        std::fprintf(stderr, "mixer_bench: voices stopped during the run (%zu left)\n", mixer.sounding());
        std::abort();
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double buffer_seconds = static_cast<double>(frames) / kRate;
    state.counters["buffer_share"] = spent / (static_cast<double>(state.iterations()) * buffer_seconds);
}
// 1024 frames is the desktop device's buffer (23 ms); 256 a low-latency one.
BENCHMARK(BM_Mix32Voices)->Arg(1024)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
