// Sound without a device: the mixer against the engine's voices (starting, stopping, looping,
// resampling, pitch, loudness gliding, values that are not numbers, the device thread),
// positional sources heard by the listener, the player's volumes on top of the game's listener
// volume, recordings written as WAV, and the measures a recording is checked with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <tuple>

#include "app/audio/audio_mixer.hpp"
#include "app/audio/audio_recorder.hpp"
#include "app/audio/sound_analysis.hpp"
#include "engine/engine.hpp"
#include "engine/sound_loader.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;

// ---- the mixer ----

namespace {

std::shared_ptr<AudioClip> constant_clip(const std::string& name, float value, int samples, int rate = 1000) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sample_rate = rate;
    c->samples.assign(static_cast<std::size_t>(samples), value);
    return c;
}

struct Sound : ::testing::Test {
    Engine engine;
    AudioMixer mixer{1000, 2};
    AudioSource* source = nullptr;
    std::shared_ptr<AudioClip> tone = constant_clip("tone", 0.25f, 1000);
    void SetUp() override { source = &engine.create_object("speaker").add_component<AudioSource>(); }
    // Mixes `frames` frames after syncing the engine's voices; returns the left channel.
    std::vector<float> mix(int frames) {
        mixer.sync(engine.audio());
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, -9.0f);
        mixer.mix(out.data(), frames);
        std::vector<float> left;
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(out[static_cast<std::size_t>(i) * 2], out[static_cast<std::size_t>(i) * 2 + 1]);
            left.push_back(out[static_cast<std::size_t>(i) * 2]);
        }
        return left;
    }
};

}  // namespace

TEST_F(Sound, OneShotsOverlapAndTheListenerVolumeScalesEverything) {
    source->play_one_shot(tone);
    EXPECT_NEAR(mix(10).back(), 0.25f, 1e-6);
    source->play_one_shot(tone);  // a second cue on top of the first
    EXPECT_NEAR(mix(10).back(), 0.5f, 1e-6);
    engine.audio().set_listener_volume(0.5f);
    EXPECT_NEAR(mix(10).back(), 0.25f, 1e-6);
    engine.audio().set_listener_volume(0.0f);
    EXPECT_EQ(mix(10).back(), 0.0f);
}

TEST_F(Sound, SourcesStartStopAndRestart) {
    source->clip = tone;
    source->volume = 0.5f;
    EXPECT_EQ(mix(5).back(), 0.0f);  // silence, not garbage, before anything plays
    source->play();
    EXPECT_NEAR(mix(5).back(), 0.125f, 1e-6);
    source->play();  // a restart cuts off the first play rather than adding to it
    EXPECT_NEAR(mix(5).back(), 0.125f, 1e-6);
    source->stop();
    EXPECT_EQ(mix(5).back(), 0.0f);
    EXPECT_EQ(mixer.sounding(), 0u);
}

TEST_F(Sound, ClipsEndLoopAndPlayTheirLastMomentsOut) {
    auto short_clip = constant_clip("blip", 0.5f, 100);
    source->play_one_shot(short_clip);
    const auto out = mix(150);
    EXPECT_NEAR(out[99], 0.5f, 1e-6);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[149], 0.0f);

    // The engine drops a voice by its own clock; the mixer, a little behind, still plays the end.
    source->play_one_shot(short_clip);
    mix(60);
    engine.frame(0.2);  // past the clip's 0.1 s: the engine forgets the voice
    ASSERT_TRUE(engine.audio().voices().empty());
    const auto tail = mix(60);
    EXPECT_NEAR(tail[0], 0.5f, 1e-6);
    EXPECT_EQ(tail[59], 0.0f);

    source->clip = short_clip;
    source->loop = true;
    source->play();
    const auto looped = mix(350);
    EXPECT_NEAR(looped[349], 0.5f, 1e-6);
}

TEST_F(Sound, ResamplesClipsToTheDeviceRate) {
    auto half_rate = constant_clip("low", 0.5f, 100, 500);  // 0.2 s at 500 Hz
    source->play_one_shot(half_rate);
    const auto out = mix(250);
    EXPECT_NEAR(out[150], 0.5f, 1e-6);  // still playing after 100 device frames
    EXPECT_EQ(out[210], 0.0f);
}

TEST_F(Sound, TurnsLoudMixesDownInsteadOfWrappingAndRecovers) {
    auto loud = constant_clip("loud", 0.9f, 1000);
    source->play_one_shot(loud);
    source->play_one_shot(loud);
    const auto out = mix(4);
    for (float v : out) EXPECT_NEAR(v, AudioMixer::kCeiling, 1e-6);
}

// The ceiling holds a loud note's shape: it is turned down whole, not flattened at its peaks,
// and once the loud moment passes, quieter sound comes back to its own loudness.
TEST(Limiter, TurnsALoudNoteDownWholeAndLetsGoAfterIt) {
    Engine e;
    auto& src = e.create_object("horn").add_component<AudioSource>();
    // An engine's low note: 40 Hz, 200 samples a cycle at 8 kHz.
    auto note = std::make_shared<AudioClip>();
    note->sample_rate = 8000;
    for (int i = 0; i < 8000; ++i) note->samples.push_back(std::sin(2.0f * std::numbers::pi_v<float> * 40.0f * static_cast<float>(i) / 8000.0f));
    src.clip = note;
    src.loop = true;
    src.volume = 1.6f;
    src.play();
    AudioMixer m{8000, 1};
    m.sync(e.audio());
    std::vector<float> out(8000);
    m.mix(out.data(), 8000);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, AudioMixer::kCeiling + 1e-6f);
    EXPECT_GT(peak, 0.9f);
    // After the first peak it is the note at a lower level, so its last cycle is a sine.
    const float gain = out[7850] / (1.6f * note->samples[7850]);  // a crest of the last cycle
    EXPECT_NEAR(gain, AudioMixer::kCeiling / 1.6f, 0.01f);
    for (std::size_t i = 7800; i < 8000; ++i) EXPECT_NEAR(out[i], gain * 1.6f * note->samples[i], 0.005f);
    // A quiet sound after it is heard whole again within a second.
    src.volume = 0.3f;
    e.frame(0.001);
    m.sync(e.audio());
    m.mix(out.data(), 8000);
    m.mix(out.data(), 8000);
    for (std::size_t i = 7800; i < 8000; ++i) EXPECT_NEAR(out[i], 0.3f * note->samples[i], 0.005f);
}

// One voice that is not a number must not silence the others, nor reach the device.
TEST_F(Sound, AVoiceThatIsNotANumberFallsSilentAlone) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float sample, volume, listener;
        float heard;  // what the steady tone of 0.25 comes out as
    };
    const Case cases[] = {
        {"NaN samples", nan, 1.0f, 1.0f, 0.25f},
        {"infinite samples", inf, 1.0f, 1.0f, 0.25f},
        {"NaN volume", 0.5f, nan, 1.0f, 0.25f},
        {"infinite volume", 0.5f, inf, 1.0f, 0.25f},
        {"NaN listener volume", 0.5f, 1.0f, nan, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        AudioMixer m{1000, 2};
        e.create_object("tone").add_component<AudioSource>().play_one_shot(tone);
        auto& bad = e.create_object("bad").add_component<AudioSource>();
        bad.clip = constant_clip("bad", c.sample, 1000);
        bad.volume = c.volume;
        bad.play();
        e.audio().set_listener_volume(c.listener);
        m.sync(e.audio());
        std::vector<float> out(20, -9.0f);
        m.mix(out.data(), 10);
        for (float v : out) EXPECT_NEAR(v, c.heard, 1e-6);
    }
}

TEST_F(Sound, TheDeviceThreadAndTheFrameLoopShareTheMixerSafely) {
    source->clip = tone;
    source->loop = true;
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<float> buf(256 * 2);
        while (!stop) mixer.mix(buf.data(), 256);
    });
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) source->play_one_shot(tone);
        if (i % 50 == 0) source->play();
        if (i % 70 == 0) source->stop();
        engine.frame(1.0 / 60.0);
        mixer.sync(engine.audio());
    }
    stop = true;
    device.join();
    SUCCEED();
}


namespace {

std::shared_ptr<AudioClip> sine_clip(const std::string& name, float hz, float seconds, int rate = 22050, float amplitude = 0.5f) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sample_rate = rate;
    const auto n = static_cast<std::size_t>(seconds * static_cast<float>(rate));
    for (std::size_t i = 0; i < n; ++i) c->samples.push_back(amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / static_cast<float>(rate)));
    return c;
}

// Left and right of a stereo buffer, each as one channel.
struct Stereo {
    std::vector<float> left, right;
};
Stereo split(const std::vector<float>& interleaved) {
    Stereo s;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        s.left.push_back(interleaved[i]);
        s.right.push_back(interleaved[i + 1]);
    }
    return s;
}

}  // namespace

// Pitch is a playback rate: the note moves by it, and the clip is used up that much faster,
// in the engine's account of the voice as in the mixer's.
TEST(Pitch, RaisesTheNoteAndShortensTheClip) {
    Engine e;
    auto& src = e.create_object("note").add_component<AudioSource>();
    src.clip = sine_clip("a", 110.0f, 2.0f);
    src.loop = true;
    for (float pitch : {0.5f, 1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(pitch);
        src.pitch = pitch;
        src.play();
        AudioMixer m{22050, 2};
        m.sync(e.audio());
        std::vector<float> out(8192 * 2);
        m.mix(out.data(), 8192);
        EXPECT_NEAR(estimate_pitch(split(out).left, 22050, 30.0f, 400.0f), 110.0f * pitch, 1.0f);
    }
    src.loop = false;
    src.pitch = 2.0f;
    src.play();
    e.frame(0.3);
    e.frame(0.3);  // 1.2 s of a 2 s clip
    ASSERT_TRUE(src.is_playing());
    EXPECT_NEAR(src.time(), 1.2, 1e-6);
    e.frame(0.3);  // 1.8 s
    ASSERT_TRUE(src.is_playing());
    e.frame(0.3);  // past its end
    EXPECT_FALSE(src.is_playing());
}

// A change of loudness glides over one buffer: a step would be heard as a click.
TEST(Loudness, GlidesToANewVolumeWithinOneBuffer) {
    Engine e;
    auto& src = e.create_object("hum").add_component<AudioSource>();
    auto dc = std::make_shared<AudioClip>();
    dc->sample_rate = 1000;
    dc->samples.assign(1000, 0.5f);
    src.clip = dc;
    src.loop = true;
    src.play();
    AudioMixer m{1000, 1};
    std::vector<float> out(100);
    m.sync(e.audio());
    m.mix(out.data(), 100);
    EXPECT_NEAR(out.front(), 0.5f, 1e-6);  // a new voice starts at its own loudness
    src.volume = 0.0f;
    e.frame(0.01);
    m.sync(e.audio());
    m.mix(out.data(), 100);
    EXPECT_GT(out.front(), 0.48f);
    EXPECT_NEAR(out[50], 0.25f, 0.01f);
    EXPECT_NEAR(out.back(), 0.0f, 1e-6);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i], out[i - 1] + 1e-6f);
}

// ---- positional sound ----

namespace {

struct Placed : ::testing::Test {
    Engine e;
    GameObject& ear = e.create_object("ear");
    AudioSource* src = nullptr;
    void SetUp() override {
        ear.add_component<AudioListener>();
        GameObject& o = e.create_object("horn");
        src = &o.add_component<AudioSource>();
        src->clip = std::make_shared<AudioClip>(AudioClip{"dc", 1000, std::vector<float>(1000, 0.5f)});
        src->loop = true;
        src->spatial_blend = 1.0f;
        src->min_distance = 5.0f;
        src->max_distance = 100.0f;
    }
    const Voice& voice_at(Vec3 p) {
        src->transform().set_position(p);
        src->play();
        e.frame(0.001);
        return e.audio().voices().back();
    }
};

}  // namespace

TEST_F(Placed, FallsOffWithDistanceAndPansToItsSide) {
    struct Case {
        const char* where;
        Vec3 position;
        float volume, pan;
    };
    // The listener stands at the origin facing +z, so +x is its right.
    const Case cases[] = {
        {"within the near distance", {0, 0, 4}, 1.0f, 0.0f},
        {"twice the near distance ahead", {0, 0, 10}, 0.5f, 0.0f},
        {"four times, straight behind", {0, 0, -20}, 0.25f, 0.0f},
        {"to the right", {10, 0, 0}, 0.5f, 1.0f},
        {"to the left", {-10, 0, 0}, 0.5f, -1.0f},
        {"ahead and to the right", {7.0710678f, 0, 7.0710678f}, 0.5f, 0.70710678f},
        {"past the far distance", {0, 0, 150}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Voice& v = voice_at(c.position);
        EXPECT_NEAR(v.volume, c.volume, 1e-4);
        EXPECT_NEAR(v.pan, c.pan, 1e-4);
    }
    // Nearing the far distance it fades to nothing rather than cutting out.
    float last = voice_at({0, 0, 70}).volume;
    for (float z = 72; z <= 100; z += 2) {
        const float now = voice_at({0, 0, z}).volume;
        EXPECT_LT(now, last);
        EXPECT_LT(last - now, 0.02f);
        last = now;
    }
}

TEST_F(Placed, FollowsTheListenerAsItTurnsAndTheSourceAsItMoves) {
    voice_at({10, 0, 0});
    ear.transform().set_rotation(quat_from_euler({0, 180, 0}));  // now facing -z: +x is on its left
    e.frame(0.001);
    EXPECT_NEAR(e.audio().voices().back().pan, -1.0f, 1e-4);
    src->transform().set_position({0, 0, 40});
    e.frame(0.001);
    EXPECT_NEAR(e.audio().voices().back().volume, 5.0f / 40.0f, 1e-4);

    // On the device: full on the near side, nothing on the far one.
    src->transform().set_position({-10, 0, 0});  // the listener's right now
    e.frame(0.001);
    AudioMixer m{1000, 2};
    m.sync(e.audio());
    std::vector<float> out(20);
    m.mix(out.data(), 10);
    const Stereo s = split(out);
    EXPECT_NEAR(s.right.back(), 0.25f, 1e-5);
    EXPECT_NEAR(s.left.back(), 0.0f, 1e-6);
}

TEST_F(Placed, PlainSoundsAndSoundsWithNoListenerAreHeardAsTheyAre) {
    src->spatial_blend = 0.0f;
    EXPECT_NEAR(voice_at({0, 0, 150}).volume, 1.0f, 1e-6);
    src->spatial_blend = 0.5f;  // half positional: half of it falls off
    EXPECT_NEAR(voice_at({0, 0, 150}).volume, 0.5f, 1e-6);
    src->spatial_blend = 1.0f;
    ear.set_active(false);
    const Voice& v = voice_at({30, 0, 150});
    EXPECT_NEAR(v.volume, 1.0f, 1e-6);
    EXPECT_EQ(v.pan, 0.0f);
    // A one-shot keeps its own share of its source's volume as it moves.
    ear.set_active(true);
    src->transform().set_position({0, 0, 10});
    src->stop();
    src->volume = 0.8f;
    src->play_one_shot(src->clip, 0.5f);
    e.frame(0.001);
    EXPECT_NEAR(e.audio().voices().back().volume, 0.8f * 0.5f * 0.5f, 1e-5);
}

// ---- the player's volumes ----

TEST(Volumes, ThePlayersVolumesSitUnderTheGamesListenerVolume) {
    struct Case {
        const char* what;
        float listener, master, music, effects;
        bool muted;
        float heard_music, heard_effects;
    };
    const Case cases[] = {
        {"everything full", 1, 1, 1, 1, false, 0.5f, 0.5f},
        {"music down", 1, 1, 0.2f, 1, false, 0.1f, 0.5f},
        {"effects off", 1, 1, 1, 0, false, 0.5f, 0.0f},
        {"master halves both", 1, 0.5f, 1, 0.5f, false, 0.25f, 0.125f},
        {"the pause's listener volume silences all", 0, 1, 1, 1, false, 0.0f, 0.0f},
        {"muted whatever the volumes", 1, 1, 1, 1, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        auto dc = std::make_shared<AudioClip>(AudioClip{"dc", 1000, std::vector<float>(1000, 0.5f)});
        auto& music = e.create_object("music").add_component<AudioSource>();
        music.group = AudioGroup::music;
        music.clip = dc;
        music.play();
        auto& fx = e.create_object("fx").add_component<AudioSource>();
        fx.clip = dc;
        fx.play();
        AudioSystem& a = e.audio();
        a.set_listener_volume(c.listener);
        a.set_master_volume(c.master);
        a.set_group_volume(AudioGroup::music, c.music);
        a.set_group_volume(AudioGroup::effects, c.effects);
        a.set_muted(c.muted);
        // Each heard alone, through the mixer as a player hears it.
        for (auto [alone, other, heard] : {std::tuple{&music, &fx, c.heard_music}, std::tuple{&fx, &music, c.heard_effects}}) {
            other->stop();
            alone->play();
            AudioMixer m{1000, 1};
            m.sync(a);
            std::vector<float> out(10);
            m.mix(out.data(), 10);
            EXPECT_NEAR(out.back(), heard, 1e-6);
        }
    }
}

// ---- recordings ----

TEST(Recording, IsAsLongAsTheRunAndReadsBackAsWritten) {
    Engine e;
    auto& src = e.create_object("tone").add_component<AudioSource>();
    src.clip = sine_clip("a", 220.0f, 1.0f, 44100);
    src.loop = true;
    src.play();
    AudioRecorder rec;
    for (int i = 0; i < 90; ++i) {  // 1.5 s in frames of 1/60 s, which do not divide 44100
        e.frame(1.0 / 60.0);
        rec.capture(e.audio(), 1.0 / 60.0);
    }
    EXPECT_EQ(rec.samples().size(), 2u * 66150u);
    EXPECT_NEAR(rec.seconds(), 1.5, 1e-9);

    test::TempDir dir;
    std::string error;
    const auto file = dir.path() / "drive.wav";
    ASSERT_TRUE(rec.write_wav(file, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "drive.wav.part"));
    auto back = read_wav(file, "drive", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->sample_rate, 44100);
    const auto mono = rec.mono();
    ASSERT_EQ(back->samples.size(), mono.size());
    float worst = 0;
    for (std::size_t i = 0; i < mono.size(); ++i) worst = std::max(worst, std::fabs(back->samples[i] - mono[i]));
    EXPECT_LT(worst, 1.0f / 16000.0f);  // sixteen bits' worth
    EXPECT_NEAR(estimate_pitch(std::span(back->samples).subspan(0, 8192), 44100, 30, 1000), 220.0f, 1.0f);

    // A folder that is not there: refused, and nothing half written is left about.
    EXPECT_FALSE(rec.write_wav(dir.path() / "missing" / "drive.wav", error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// ---- measures ----

TEST(Measures, LevelsCountClippingAndWhatIsNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> s{0.5f, -0.5f, 1.0f, -1.2f, nan, std::numeric_limits<float>::infinity(), 0.0f};
    const SoundLevels l = measure_levels(s);
    EXPECT_EQ(l.clipped, 2u);
    EXPECT_EQ(l.not_finite, 2u);
    EXPECT_NEAR(l.peak, 1.2f, 1e-6);
    EXPECT_NEAR(l.rms, std::sqrt((0.25f + 0.25f + 1.0f + 1.44f) / 5.0f), 1e-6);
    EXPECT_EQ(measure_levels({}).rms, 0.0f);
}

TEST(Measures, PitchIsFoundEvenWhereTheFundamentalIsWeakAndNotInNoise) {
    constexpr int kRate = 44100;
    const auto make = [](auto&& fn) {
        std::vector<float> s(8192);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = fn(static_cast<float>(i) / kRate, i);
        return s;
    };
    constexpr float tau = 2.0f * std::numbers::pi_v<float>;
    struct Case {
        const char* what;
        std::vector<float> samples;
        float hz;  // 0: nothing periodic
    };
    std::uint32_t seed = 7;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    const Case cases[] = {
        {"a pure 60 Hz", make([&](float t, std::size_t) { return 0.5f * std::sin(tau * 60 * t); }), 60.0f},
        {"an engine-like 45 Hz, fundamental weak",
         make([&](float t, std::size_t) {
             float v = 0.1f * std::sin(tau * 45 * t);
             for (int k = 2; k <= 8; ++k) v += 0.5f / static_cast<float>(k) * std::sin(tau * 45 * static_cast<float>(k) * t + static_cast<float>(k));
             return v;
         }),
         45.0f},
        {"137 Hz under a little noise", make([&](float t, std::size_t) { return 0.5f * std::sin(tau * 137 * t) + 0.05f * noise(); }), 137.0f},
        {"noise", make([&](float, std::size_t) { return 0.5f * noise(); }), 0.0f},
        {"silence", std::vector<float>(8192, 0.0f), 0.0f},
        {"too short for its lowest note", std::vector<float>(100, 0.1f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float hz = estimate_pitch(c.samples, kRate, 25.0f, 300.0f);
        if (c.hz == 0)
            EXPECT_EQ(hz, 0.0f);
        else
            EXPECT_NEAR(hz, c.hz, c.hz * 0.01f);
    }
}
