// Twenty seconds of Level1 driven by the autopilot, recorded as the player would hear it (the
// mixer's output) and checked: sound all along, nothing clipped, no sample that is not a
// number, and the engine heard at the pitch its revs give, rising as the bus pulls away,
// measured by a frequency estimate over the recording itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/audio/audio_recorder.hpp"
#include "app/audio/sound_analysis.hpp"
#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "engine/sound_loader.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/sound/engine_sound.hpp"
#include "game/sound/sound_library.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "../support/temp_dir.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;
constexpr int kWindow = kRate / 4;  // pitch is measured over each quarter of a second

struct Moment {
    float engine_hz;  // the note the engine's revs give
    float speed;      // m/s
    int gear;
};

TEST(Level1Recording, IsHeardAllAlongUnclippedAndTheEnginesPitchFollowsItsRevs) {
    Engine e;
    std::string error;
    ASSERT_TRUE(prepare_game(e, KERB_CONTENT_DIR, error)) << error;
    ASSERT_TRUE(start_game(e, "Level1", error)) << error;
    Autopilot pilot(e);
    // The autopilot reads the briefing and starts; the recording begins with the driving.
    for (int i = 0; i < 600 && !(GameplayScript::instance(e) && GameplayScript::instance(e)->isGameStarted); ++i) {
        ASSERT_EQ(pilot.step(), AutopilotStatus::driving) << pilot.report();
        e.frame(kFrame);
    }
    AudioRecorder rec(kRate);
    std::vector<Moment> moments;
    for (int i = 0; i < kSeconds * 60; ++i) {
        ASSERT_EQ(pilot.step(), AutopilotStatus::driving) << pilot.report();
        e.frame(kFrame);
        rec.capture(e.audio(), kFrame);
        const EngineSound* engine = e.find_object_of_type<EngineSound>();
        ASSERT_NE(engine, nullptr);
        const auto* bus = engine->object().get_component<VehicleController>();
        moments.push_back({engine->revs().firing_hz(), bus->forward_speed(), engine->revs().gear()});
    }
    ASSERT_NEAR(rec.seconds(), kSeconds, 1e-6);

    const SoundLevels levels = measure_levels(rec.samples());
    EXPECT_EQ(levels.not_finite, 0u);
    EXPECT_EQ(levels.clipped, 0u);
    EXPECT_GT(levels.rms, 0.02f);
    // Well short of the mixer's ceiling too: a mix that leans on it is a mix too loud.
    EXPECT_LT(levels.peak, 0.85f);
    const std::vector<float> mono = rec.mono();
    // Not silent anywhere: every half second holds sound.
    for (std::size_t at = 0; at + kRate / 2 <= mono.size(); at += kRate / 2)
        EXPECT_GT(measure_levels(std::span(mono).subspan(at, kRate / 2)).rms, 0.01f) << "at " << at / kRate << " s";

    // The engine note heard against the note its revs give, window by window.
    int agree = 0, windows = 0;
    float first_gear_low_speed = 1e9f, first_gear_low_hz = 0, first_gear_high_speed = -1, first_gear_high_hz = 0;
    for (std::size_t at = 0; at + kWindow <= mono.size(); at += kWindow, ++windows) {
        const std::size_t m = std::min(moments.size() - 1, (at + kWindow / 2) * 60 / kRate);
        const float heard = estimate_pitch(std::span(mono).subspan(at, kWindow), kRate, 25.0f, 160.0f);
        if (std::fabs(heard - moments[m].engine_hz) <= 0.06f * moments[m].engine_hz) ++agree;
        if (moments[m].gear == 0 && heard > 0) {
            if (moments[m].speed < first_gear_low_speed) first_gear_low_speed = moments[m].speed, first_gear_low_hz = heard;
            if (moments[m].speed > first_gear_high_speed) first_gear_high_speed = moments[m].speed, first_gear_high_hz = heard;
        }
        if (std::getenv("KERB_SOUND_REPORT"))
            std::printf("%5.2f s  %5.1f m/s  gear %d  engine %6.1f Hz  heard %6.1f Hz\n", static_cast<double>(at) / kRate,
                        static_cast<double>(moments[m].speed), moments[m].gear, static_cast<double>(moments[m].engine_hz), static_cast<double>(heard));
    }
    // Gear changes and the moments the revs move fastest blur a few windows.
    EXPECT_GE(agree, windows * 8 / 10) << agree << " of " << windows << " windows heard at the engine's pitch";
    // Pulling away in first gear the note climbs with the speed.
    ASSERT_GT(first_gear_high_speed, first_gear_low_speed + 2.0f);
    EXPECT_GT(first_gear_high_hz, first_gear_low_hz * 1.2f);

    // Written out, the recording is what was heard.
    TempDir dir;
    const auto file = dir.path() / "level1.wav";
    ASSERT_TRUE(rec.write_wav(file, error)) << error;
    if (const char* keep = std::getenv("KERB_SOUND_RECORDING")) std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    auto back = read_wav(file, "level1", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->samples.size(), mono.size());
}

}  // namespace
}  // namespace kerb::test
