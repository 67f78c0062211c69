// Both ways to pause and leave a level: the level controller's own pause dialog (background
// loads) and the pause menu with the result dialogs' buttons (loads at once); with no ad
// service every interstitial request is skipped.

#include <gtest/gtest.h>

#include "game/ads/ads_access.hpp"
#include "level_fixture.hpp"

namespace kerb::test {
namespace {

using PauseTest = LevelTest;

// Two states refuse the pause: the briefing, tried before begin(), and a completed level. The
// clock still running at the end shows that the refused call left it alone.
TEST_F(PauseTest, ControllerPauseIsRefusedInTheBriefingAndAfterCompletion) {
    load();
    o.level->PauseButton();
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_FALSE(o.pause_dialog->active_self());
    begin();
    o.level->LevelCompleted();
    o.level->PauseButton();
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_FALSE(o.pause_dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

TEST_F(PauseTest, ControllerPauseStopsTheWorldAndSilencesIt) {
    load();
    begin();
    o.level->PauseButton();
    EXPECT_TRUE(o.level->isGamePaused);
    EXPECT_TRUE(o.pause_dialog->active_self());
    // The click is counted as a voice even though the listener volume is already zero, so the
    // press plays its sound and mutes the output in one call.
    EXPECT_EQ(cue_voices(kClickClip), 1);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 0.0f);
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    const float left = o.level->levelTime;
    frames(60);
    EXPECT_FLOAT_EQ(o.level->levelTime, left);
    // A refused press starts no click, so an unchanged count of started sounds shows that the
    // second call did nothing.
    const auto cues = e.audio().started_count();
    o.level->PauseButton();  // a second press changes nothing
    EXPECT_EQ(e.audio().started_count(), cues);

    o.level->ResumeButton();
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_FALSE(o.pause_dialog->active_self());
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    frames(30);
    EXPECT_LT(o.level->levelTime, left);
    // Resume without a pause is ignored.
    const auto after_resume = e.audio().started_count();
    o.level->ResumeButton();
    EXPECT_EQ(e.audio().started_count(), after_resume);
}

// Unlike completion, a failure does not block the pause, and resuming must leave the failed flag
// set.
TEST_F(PauseTest, ControllerPauseIsStillAcceptedAfterAFailure) {
    load();
    begin();
    o.level->LevelFailed();
    o.level->PauseButton();
    EXPECT_TRUE(o.level->isGamePaused);
    o.level->ResumeButton();
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_TRUE(o.level->isGameFailed);
}

TEST_F(PauseTest, ControllerRestartReloadsTheLevelInTheBackgroundWithTheClockRunning) {
    load("Level2");
    begin();
    o.level->PauseButton();
    o.level->RestartButton();
    // The restart has to undo the pause at once, before the new scene arrives: flag, dialog, clock
    // and volume are checked with no frame in between.
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_FALSE(o.pause_dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    // Kept only to compare addresses; it must not be dereferenced once the scene is replaced.
    GameplayScript* old = o.level;
    frames(10);
    EXPECT_EQ(scene_name(), "Level2");
    // The pointers in o refer to the old scene, so they are fetched again after a load made by a
    // button.
    find_objects();
    EXPECT_NE(o.level, old);
    EXPECT_FLOAT_EQ(o.level->levelTime, kLevelStartTime);
    EXPECT_FALSE(o.level->isGameStarted);
    EXPECT_EQ(e.clock().time_scale(), 0.0);  // the new run starts in its briefing
}

TEST_F(PauseTest, ControllerMainMenuLoadsTheMenuInTheBackground) {
    load();
    begin();
    o.level->PauseButton();
    o.level->MainMenuButton();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    EXPECT_FALSE(o.pause_dialog->active_self());
    frames(1);
    // One frame later the old level is still there, which tells this background load from the
    // pause menu's, where a single frame is enough.
    EXPECT_EQ(scene_name(), "Level1");
    frames(10);
    EXPECT_EQ(scene_name(), "MainMenu");
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

TEST_F(PauseTest, PauseMenuPausesThroughTheClockAlone) {
    load();
    begin();
    o.pause_menu->PauseButtonClicked();
    EXPECT_TRUE(o.menu_pause_dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 0.0f);
    EXPECT_TRUE(click_playing());
    // The two pauses keep separate state: the menu leaves the controller's flag false, and the
    // countdown stops because the clock does.
    EXPECT_FALSE(o.level->isGamePaused);
    o.pause_menu->PauseButtonClicked();
    EXPECT_TRUE(o.menu_pause_dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    const float left = o.level->levelTime;
    frames(30);
    EXPECT_FLOAT_EQ(o.level->levelTime, left);

    o.pause_menu->ResumeButtonClicked();
    EXPECT_FALSE(o.menu_pause_dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    frames(30);
    EXPECT_LT(o.level->levelTime, left);
}

TEST_F(PauseTest, PauseMenuRestartAndHomeLoadAtOnce) {
    load("Level2");
    begin();
    o.pause_menu->PauseButtonClicked();
    o.pause_menu->RestartButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    frames(1);
    EXPECT_EQ(scene_name(), "Level2");
    find_objects();
    EXPECT_FLOAT_EQ(o.level->levelTime, kLevelStartTime);
    EXPECT_FALSE(o.level->isGameStarted);

    // The reloaded level is back in its briefing, so it must be started again before the next
    // pause.
    begin();
    o.pause_menu->PauseButtonClicked();
    o.pause_menu->HomeButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    frames(1);
    EXPECT_EQ(scene_name(), "MainMenu");
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

TEST_F(PauseTest, CompleteDialogNextCountsWithCurrentLevel) {
    // The next level comes from the stored number, not from the open scene, which is Level2 in
    // each case. An absent key counts as 1 and gives 2, while a stored 0 gives 1 and opens Level1.
    // After 15 the number 16 is still written, but the main menu is loaded.
    const struct {
        int stored;  // -1: absent
        int written;
        const char* scene;
    } cases[] = {{-1, 2, "Level2"}, {1, 2, "Level2"}, {15, 16, "MainMenu"}, {0, 1, "Level1"}};
    for (const auto& c : cases) {
        e.prefs().delete_key("CurrentLevel");
        if (c.stored >= 0) e.prefs().set_int("CurrentLevel", c.stored);
        load("Level2");
        begin();
        o.level->LevelCompleted();
        run_for(2.1);
        // Stopped by hand so that the 1.0 below can only come from the handler.
        e.clock().set_time_scale(0.0);
        o.complete_script->NextButtonClicked();
        EXPECT_TRUE(click_playing());
        EXPECT_EQ(e.clock().time_scale(), 1.0);
        EXPECT_EQ(e.prefs().get_int("CurrentLevel"), c.written);
        frames(1);
        EXPECT_EQ(scene_name(), c.scene) << c.stored;
    }
}

TEST_F(PauseTest, ResultDialogsHomeAndRestart) {
    load("Level2");
    begin();
    o.level->LevelFailed();
    // The dialog opens some time after the failure; 0.6 seconds is long enough for it to be up.
    run_for(0.6);
    ASSERT_TRUE(o.fail_dialog->active_self());
    e.clock().set_time_scale(0.0);
    o.fail_script->RestartButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_TRUE(click_playing());
    frames(1);
    EXPECT_EQ(scene_name(), "Level2");

    find_objects();
    begin();
    o.level->LevelFailed();
    // Called straight after the failure, without waiting for the dialog: the handler works all the
    // same.
    o.fail_script->HomeButtonClicked();
    frames(1);
    EXPECT_EQ(scene_name(), "MainMenu");

    load();
    begin();
    o.level->LevelCompleted();
    o.complete_script->HomeButtonClicked();
    frames(1);
    EXPECT_EQ(scene_name(), "MainMenu");
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

TEST_F(PauseTest, ClicksAreSilentWithoutTheButtonClickObject) {
    load();
    begin();
    e.destroy(*e.find("buttonclick"));
    // Gives the removal a frame to take effect, so the handlers find no click object and must
    // still drive the clock.
    frames(1);
    o.pause_menu->PauseButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    o.pause_menu->ResumeButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

// An ad service that counts its interstitial requests and notes the time scale of each.
class CountingAds : public Behaviour, public AdService {
public:
    // One entry per request: the size counts them, and the value tells whether the handler had
    // restarted the clock before asking.
    std::vector<double> scales;
    void ShowInterstitial() override { scales.push_back(engine().clock().time_scale()); }
};

TEST_F(PauseTest, LeavingHandlersAskForAnInterstitialAndResumeOnlyTheControllers) {
    GameObject& ads_object = e.create_object("Ads");
    CountingAds& ads = ads_object.add_component<CountingAds>();
    // The service has to outlive the scene changes below, as a load would otherwise remove it with
    // the old scene.
    e.dont_destroy_on_load(ads_object);
    AdsAccess::set_instance(e, &ads);

    load();
    begin();
    o.pause_menu->PauseButtonClicked();
    o.pause_menu->ResumeButtonClicked();
    EXPECT_TRUE(ads.scales.empty());  // the pause menu's resume shows no advert
    o.level->PauseButton();
    o.level->ResumeButton();
    ASSERT_EQ(ads.scales.size(), 1u);
    EXPECT_EQ(ads.scales[0], 1.0);  // asked last, with the clock already running

    o.level->PauseButton();
    o.level->RestartButton();
    ASSERT_EQ(ads.scales.size(), 2u);
    EXPECT_EQ(ads.scales[1], 1.0);
    frames(10);
    find_objects();
    begin();
    o.pause_menu->PauseButtonClicked();
    o.pause_menu->RestartButtonClicked();
    ASSERT_EQ(ads.scales.size(), 3u);
    EXPECT_EQ(ads.scales[2], 0.0);  // asked first: the ad covers the scene change
    frames(1);
    find_objects();
    begin();
    o.fail_script->HomeButtonClicked();
    EXPECT_EQ(ads.scales.size(), 4u);

    // Once the service is gone the handlers go on without an ad.
    e.destroy(ads_object);
    frames(1);
    // Destroying the object also clears the registered instance, so the handlers see null rather
    // than a dead pointer.
    EXPECT_EQ(AdsAccess::Instance(e), nullptr);
    load();
    begin();
    o.level->PauseButton();
    o.level->ResumeButton();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

}  // namespace
}  // namespace kerb::test
