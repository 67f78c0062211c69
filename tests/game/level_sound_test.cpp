// Sound on the shipped levels, set up as the game sets itself up: pausing silences everything
// and resuming brings back the player's own volumes, whichever pause handlers the level binds
// (the level controller's in Level1, the pause menu's in Level2); the pause dialog's sound panel
// changes and stores them; the mute key; the stored settings on the next run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/audio/audio_mixer.hpp"
#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/sound/volume_controls.hpp"
#include "game/sound/volume_settings.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// The loudest sample of the next 1/60 s a player would hear.
float loudest(Engine& e, AudioMixer& m) {
    m.sync(e.audio());
    std::vector<float> out(735 * 2);
    m.mix(out.data(), 735);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
}

Button* button(Engine& e, const char* path) {
    GameObject* o = e.find(path);
    return o ? o->get_component<Button>() : nullptr;
}

class LevelSound : public ::testing::TestWithParam<const char*> {
protected:
    Engine e;
    AudioMixer mixer{44100, 2};
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(prepare_game(e, KERB_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(start_game(e, GetParam(), error)) << error;
        e.frame(kFrame);
        Button* ok = button(e, "Dialogs/ObjectivePanel/Window/OkButton");
        ASSERT_TRUE(ok && ok->click());
        for (int i = 0; i < 30; ++i) e.frame(kFrame);
    }
    // Presses a slider of the pause dialog's sound panel at a fraction of its width.
    void press_slider(const char* row, float fraction) {
        GameObject* o = e.find(std::string("Dialogs/PauseDialog/Window/Sound/") + row + "/Slider");
        ASSERT_NE(o, nullptr);
        const Rect r = o->get_component<UIRect>()->canvas_rect();
        const Vec2 at{r.x + fraction * r.width, r.y + r.height / 2};
        e.ui().pointer_down(1, at);
        e.ui().pointer_up(1, at);
    }
};

TEST_P(LevelSound, PausingSilencesEverythingAndResumingRestoresThePlayersVolumes) {
    VolumeSettings::set_volume(e, VolumeChannel::master, 0.8f);
    VolumeSettings::set_volume(e, VolumeChannel::effects, 0.5f);
    e.frame(kFrame);
    const float driving = loudest(e, mixer);
    EXPECT_GT(driving, 0.01f);  // the engine idles, the street murmurs
    EXPECT_NEAR(e.audio().gain(AudioGroup::effects), 0.4f, 1e-6);

    Button* pause = button(e, "HUD/PauseButton");
    ASSERT_TRUE(pause && pause->click());
    e.frame(kFrame);
    EXPECT_EQ(e.audio().listener_volume(), 0.0f);
    EXPECT_LT(loudest(e, mixer), driving);  // gliding down, over within one buffer
    EXPECT_EQ(loudest(e, mixer), 0.0f);

    // The sound panel shows the player's settings, not the pause's silence, and changes them.
    GameObject* value = e.find("Dialogs/PauseDialog/Window/Sound/Effects/Value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->get_component<Text>()->text, "50 %");
    press_slider("Master", 0.25f);
    e.frame(kFrame);
    EXPECT_NEAR(VolumeSettings::volume(e, VolumeChannel::master), 0.25f, 0.01f);
    EXPECT_EQ(e.find("Dialogs/PauseDialog/Window/Sound/Master/Value")->get_component<Text>()->text, "25 %");
    EXPECT_EQ(loudest(e, mixer), 0.0f);  // still paused

    Button* resume = button(e, "Dialogs/PauseDialog/Window/Resume");
    ASSERT_TRUE(resume && resume->click());
    e.frame(kFrame);
    EXPECT_EQ(e.audio().listener_volume(), 1.0f);
    EXPECT_NEAR(e.audio().gain(AudioGroup::effects), 0.25f * 0.5f, 0.01f);
    EXPECT_NEAR(e.audio().master_volume(), 0.25f, 0.01f);
    loudest(e, mixer);  // the glide back
    const float resumed = loudest(e, mixer);
    EXPECT_GT(resumed, 0.0f);
    EXPECT_LT(resumed, driving);  // quieter, as the player set it
    EXPECT_NEAR(e.prefs().get_float(kMasterVolumeKey, 1.0f), 0.25f, 0.01f);
}

TEST_P(LevelSound, TheMuteKeyAndButtonSilenceEverythingUntilPressedAgain) {
    e.input().set_key("m", true);
    e.frame(kFrame);
    e.input().set_key("m", false);
    EXPECT_TRUE(e.audio().muted());
    EXPECT_EQ(e.prefs().get_int(kSoundMutedKey), 1);
    loudest(e, mixer);
    EXPECT_EQ(loudest(e, mixer), 0.0f);
    // Pausing and resuming does not unmute.
    ASSERT_TRUE(button(e, "HUD/PauseButton")->click());
    e.frame(kFrame);
    GameObject* tick = e.find("Dialogs/PauseDialog/Window/Sound/Mute/Tick");
    ASSERT_NE(tick, nullptr);  // shown while muted
    Button* mute = button(e, "Dialogs/PauseDialog/Window/Sound/Mute");
    ASSERT_TRUE(mute && mute->click());
    e.frame(kFrame);
    EXPECT_FALSE(e.audio().muted());
    EXPECT_EQ(e.find("Dialogs/PauseDialog/Window/Sound/Mute/Tick"), nullptr);
    ASSERT_TRUE(mute->click());
    ASSERT_TRUE(button(e, "Dialogs/PauseDialog/Window/Resume")->click());
    e.frame(kFrame);
    EXPECT_TRUE(e.audio().muted());
    EXPECT_EQ(loudest(e, mixer), 0.0f);
    e.input().set_key("m", true);
    e.frame(kFrame);
    EXPECT_FALSE(e.audio().muted());
    EXPECT_EQ(e.prefs().get_int(kSoundMutedKey), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSound, ::testing::Values("Level1", "Level2"));

// The next run starts with the settings the player left; what a damaged or hand-edited store
// holds reads as the nearest sensible setting.
TEST(StoredVolumes, AreAppliedWhenTheGameStarts) {
    struct Case {
        const char* what;
        void (*store)(Prefs&);
        float master, music, effects;
        bool muted;
    };
    const Case cases[] = {
        {"nothing stored", [](Prefs&) {}, 1, 1, 1, false},
        {"as the player left them",
         [](Prefs& p) {
             p.set_float(kMasterVolumeKey, 0.6f);
             p.set_float(kMusicVolumeKey, 0.0f);
             p.set_float(kEffectsVolumeKey, 0.3f);
             p.set_int(kSoundMutedKey, 1);
         },
         0.6f, 0.0f, 0.3f, true},
        {"out of range and not numbers",
         [](Prefs& p) {
             p.set_float(kMasterVolumeKey, 7.0f);
             p.set_float(kMusicVolumeKey, -2.0f);
             p.set_float(kEffectsVolumeKey, std::numeric_limits<float>::quiet_NaN());
             p.set_string(kSoundMutedKey, "yes");
         },
         1.0f, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        std::string error;
        ASSERT_TRUE(prepare_game(e, KERB_CONTENT_DIR, error)) << error;
        c.store(e.prefs());
        ASSERT_TRUE(start_game(e, "Splash", error)) << error;
        EXPECT_EQ(e.audio().master_volume(), c.master);
        EXPECT_EQ(e.audio().group_volume(AudioGroup::music), c.music);
        EXPECT_EQ(e.audio().group_volume(AudioGroup::effects), c.effects);
        EXPECT_EQ(e.audio().muted(), c.muted);
    }
}

}  // namespace
}  // namespace kerb::test
