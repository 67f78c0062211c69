// The level controller: briefing, countdown, the two endings, the reward and the unlocking,
// the level-complete sequence and the way on to the next level.

#include <gtest/gtest.h>

#include <set>

#include "level_fixture.hpp"

namespace kerb::test {
namespace {

using LevelControllerTest = LevelTest;

TEST_F(LevelControllerTest, BriefingHoldsTheClockBehindTheObjectivePanel) {
    // A volume other than 1 beforehand, so that the full volume checked below must have been set
    // by the level as it starts.
    e.audio().set_listener_volume(0.3f);
    load();
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    EXPECT_TRUE(o.objective_panel->active_self());
    EXPECT_FALSE(o.level->isGameStarted);
    EXPECT_FALSE(o.level->isGamePaused);
    EXPECT_FALSE(o.level->isGameComplete);
    for (GameObject* b : o.buttons) EXPECT_FALSE(b->active_self()) << b->name();
    EXPECT_FLOAT_EQ(e.audio().listener_volume(), 1.0f);
    frames(120);
    EXPECT_FLOAT_EQ(o.level->levelTime, kLevelStartTime);
    // The text is empty because the level has not started, not because the clock stands still:
    // under the pause menu the clock is stopped as well, and the countdown is still written.
    EXPECT_EQ(o.timer->text, "");
}

TEST_F(LevelControllerTest, ObjectiveOkStartsTheClockAndShowsTheControls) {
    load();
    o.level->ObjectiveOkButton();
    EXPECT_FALSE(o.objective_panel->active_self());
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_TRUE(o.level->isGameStarted);
    // Fresh store: the buttons scheme.
    EXPECT_TRUE(o.buttons[0]->active_self());
    EXPECT_TRUE(o.buttons[1]->active_self());
    EXPECT_FALSE(o.buttons[2]->active_self());
    EXPECT_TRUE(o.buttons[3]->active_self());
    // 59 frames of 1/60 s take just under one second off the starting time, which is enough for
    // the text to drop to 1:29.
    frames(59);
    EXPECT_NEAR(o.level->levelTime, kLevelStartTime - 59.0f / 60.0f, 1e-3f);
    EXPECT_EQ(o.timer->text, "1:29");
}

TEST_F(LevelControllerTest, ObjectiveDialogOkStartsTheLevelAndLeavesThePanelAlone) {
    load();
    o.objective_dialog->ShowObjectiveDialog();
    EXPECT_TRUE(o.objective_dialog_object->active_self());
    o.objective_dialog->OkButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_TRUE(click_playing());
    EXPECT_TRUE(o.level->isGameStarted);
    EXPECT_TRUE(o.buttons[0]->active_self());
    EXPECT_FALSE(o.buttons[2]->active_self());
    EXPECT_FALSE(o.objective_dialog_object->active_self());
    // The dialog starts the level just as the panel's own OK does, but closes only itself.
    EXPECT_TRUE(o.objective_panel->active_self());
    frames(30);
    EXPECT_LT(o.level->levelTime, kLevelStartTime);
}

TEST_F(LevelControllerTest, ObjectiveDialogWithoutClickObjectOrControllerStillRunsTheClock) {
    e.register_scene("Bare", [](Engine& eng, Scene&, std::string&) {
        GameObject& d = eng.create_object("Dialog");
        // The dialog refers to its own object, and the scene holds no click sound and no level
        // controller. OK still has to restart the clock and close the dialog.
        d.add_component<ObjectiveDialogScript>().ObjectiveDialog = ref(&d);
        return true;
    });
    ASSERT_TRUE(e.load_scene_now("Bare"));
    frames(1);
    e.find("Dialog")->get_component<ObjectiveDialogScript>()->OkButtonClicked();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    frames(1);
    EXPECT_EQ(e.find("Dialog"), nullptr);
}

TEST(CountdownText, FormatsMinutesFromAMinuteUpAndBareSecondsBelow) {
    // Fractions are cut off and not rounded: 59.99 gives 59 and stays in the short form, and -0.2
    // gives 0, so no negative time is ever shown. Seconds are padded to two digits only from a
    // minute up, as in 2:05 for 125.4.
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {60.0f, "1:00"}, {59.99f, "0 : 59 "}, {0.4f, "0 : 0 "}, {7.9f, "0 : 7 "}, {125.4f, "2:05"},
        {600.0f, "10:00"}, {-0.2f, "0 : 0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(GameplayScript::format_time_left(c.seconds), c.text) << c.seconds;
}

TEST_F(LevelControllerTest, CountdownTextIsRebuiltEveryFrameWhileDriving) {
    load();
    begin();
    // With the world stopped by the pause menu the countdown still writes its text each frame.
    o.pause_menu->ShowPauseDailog();
    // The stopped clock keeps the frame from taking anything off the value just set. If time ran,
    // 60.0 would drop below a minute before it could be shown as 1:00.
    for (auto [left, text] : {std::pair{60.0f, "1:00"}, {59.99f, "0 : 59 "}, {0.4f, "0 : 0 "}}) {
        o.level->levelTime = left;
        frames(1);
        EXPECT_EQ(o.timer->text, text) << left;
    }
}

TEST_F(LevelControllerTest, TimeOutFailsInTheFrameAfterTheTimeWentBelowZero) {
    load();
    begin();
    // Less than one frame of 1/60 s, so the next frame leaves the time at about -0.007.
    o.level->levelTime = 0.01f;
    frames(1);
    EXPECT_LT(o.level->levelTime, 0.0f);
    EXPECT_EQ(o.timer->text, "0 : 0 ");
    // The time is tested before the frame's share is taken off, so the frame that crosses zero
    // does not fail the level yet; the next one does.
    EXPECT_FALSE(o.level->isGameFailed);
    frames(1);
    EXPECT_TRUE(o.level->isGameFailed);
    EXPECT_EQ(cue_voices(kLevelFailedClip), 1);
    EXPECT_EQ(o.camera->target.get(), nullptr);
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    // The dialog follows half a second of real time later, even with the world stopped.
    e.clock().set_time_scale(0.0);
    // 0.45 s is just short of the half second and the further 0.1 s passes it. With the world
    // stopped, only a wait in real time can end here.
    run_for(0.45);
    EXPECT_FALSE(o.fail_dialog->active_self());
    run_for(0.1);
    EXPECT_TRUE(o.fail_dialog->active_self());
    // Later frames keep failing quietly: one cue, one dialog.
    e.clock().set_time_scale(1.0);
    frames(30);
    // The time stays below zero, so the failure condition holds in each of these frames; a second
    // cue would raise this count to 2.
    EXPECT_EQ(e.audio().started_count(), 1u);
}

TEST_F(LevelControllerTest, CompletionPaysOneRewardAndShowsTheDialogTwoRealSecondsLater) {
    e.prefs().set_int("TotalEarning", 1000);
    load();
    begin();
    o.level->LevelCompleted();
    const int reward = o.level->earning;
    EXPECT_GE(reward, 300);
    EXPECT_LE(reward, 499);
    EXPECT_TRUE(o.level->isGameComplete);
    EXPECT_EQ(e.prefs().get_int("Earning"), reward);
    // "Earning" holds the latest reward alone, while "TotalEarning" adds it to the balance.
    EXPECT_EQ(e.prefs().get_int("TotalEarning"), 1000 + reward);
    EXPECT_EQ(o.camera->target.get(), nullptr);
    EXPECT_EQ(cue_voices(kLevelCompleteClip), 1);

    o.level->LevelCompleted();  // a second finish trigger
    // The second call must neither draw a new reward nor pay again, so the amount, the balance and
    // the number of cues all stay as they were.
    EXPECT_EQ(o.level->earning, reward);
    EXPECT_EQ(e.prefs().get_int("TotalEarning"), 1000 + reward);
    EXPECT_EQ(cue_voices(kLevelCompleteClip), 1);

    // The world runs on; the dialog waits two seconds of real time.
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    run_for(1.95);
    EXPECT_FALSE(o.complete_dialog->active_self());
    run_for(0.1);
    EXPECT_TRUE(o.complete_dialog->active_self());
    // No level number is in the store, so there is nothing to offer a rating for.
    EXPECT_FALSE(o.rate_dialog->active_self());
    // The reward is revealed over 2.5 s with digits standing in for what is not shown yet.
    run_for(1.0);
    EXPECT_NE(o.reward->text, " " + std::to_string(reward));
    // The text keeps its full width while it is being revealed: a leading space and three digits.
    EXPECT_EQ(o.reward->text.size(), 4u);
    // About 2.65 s after the dialog appeared, just past the 2.5 s the reveal takes.
    run_for(1.6);
    EXPECT_EQ(o.reward->text, " " + std::to_string(reward));
    EXPECT_TRUE(o.reward->rich_text);
}

TEST(LevelReward, IsAlwaysBetween300And499) {
    std::set<int> seen;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        // A new engine per seed, so each round makes the first draw of its own random sequence and
        // inherits no state from the round before.
        Engine e(EngineConfig{seed});
        install_game(e);
        e.register_scene("L", build_test_level);
        ASSERT_TRUE(e.load_scene_now("L"));
        e.frame(kFrame);
        auto* g = e.find_object_of_type<GameplayScript>();
        g->ObjectiveOkButton();
        g->LevelCompleted();
        ASSERT_GE(g->earning, 300);
        ASSERT_LE(g->earning, 499);
        seen.insert(g->earning);
    }
    // 300 to 499 are 200 values. If all were equally likely, 60 draws would give about 52
    // different ones, so the bound of 40 leaves room for repeats.
    EXPECT_GT(seen.size(), 40u);  // drawn, not fixed
}

TEST_F(LevelControllerTest, CompletionUnlocksTheNextLevelOnlyFromTheHighestUnlocked) {
    // The next level opens only when the level played equals the highest unlocked one: 7 of 7
    // gives 8, while replaying 4 changes nothing. A level above the highest, 3 with 2 unlocked,
    // changes nothing either. The last level is no exception, as 15 gives 16.
    const struct {
        int level, unlocked, expected;
    } cases[] = {{4, 7, 7}, {7, 7, 8}, {15, 15, 16}, {0, 0, 1}, {3, 2, 2}};
    for (const auto& c : cases) {
        e.prefs().set_int("level", c.level);
        e.prefs().set_int("UnlockedLevel", c.unlocked);
        load();
        begin();
        o.level->LevelCompleted();
        EXPECT_EQ(e.prefs().get_int("UnlockedLevel"), c.expected) << "level " << c.level << " unlocked " << c.unlocked;
    }
}

TEST_F(LevelControllerTest, RateUsIsOfferedOnceOnLevelsThatAreMultiplesOfThree) {
    // The rows share one store and must run in this order. Level 3 makes the offer and records it,
    // which is why 6 and 9, also multiples of three, stay without one.
    const struct {
        int level;
        bool shown;
    } sequence[] = {{1, false}, {3, true}, {6, false}, {9, false}};
    for (const auto& step : sequence) {
        e.prefs().set_int("level", step.level);
        load();
        begin();
        o.level->LevelCompleted();
        run_for(2.1);
        EXPECT_TRUE(o.complete_dialog->active_self()) << step.level;
        EXPECT_EQ(o.rate_dialog->active_self(), step.shown) << step.level;
    }
    // Nobody pressed a button in the dialog, so showing it is enough to use up the offer.
    EXPECT_EQ(e.prefs().get_int("RateUs"), 1);
}

// A missing number read as 0 would count as a multiple of three, so the controller has to tell an
// absent "level" from a stored one.
TEST_F(LevelControllerTest, RateUsIsNotOfferedWhenNoLevelNumberWasRecorded) {
    // "level" absent: the level came through a flow that does not count with it.
    load();
    begin();
    o.level->LevelCompleted();
    run_for(2.1);
    EXPECT_TRUE(o.complete_dialog->active_self());
    EXPECT_FALSE(o.rate_dialog->active_self());
    // The default of -1 shows that the key was not written at all, which a stored 0 would not.
    EXPECT_EQ(e.prefs().get_int("RateUs", -1), -1);
}

TEST_F(LevelControllerTest, RateUsButtonOpensTheAddressAndNeverOffersAgain) {
    e.prefs().set_int("level", 3);
    load();
    begin();
    o.level->LevelCompleted();
    run_for(2.1);
    // The offer is already recorded when the dialog appears; the button then has to open the
    // address, close the dialog and play the click.
    ASSERT_TRUE(o.rate_dialog->active_self());
    o.level->RateUsButton("https://example.com/store/kerbside");
    ASSERT_EQ(e.host().opened_urls().size(), 1u);
    EXPECT_EQ(e.host().opened_urls()[0], "https://example.com/store/kerbside");
    EXPECT_FALSE(o.rate_dialog->active_self());
    EXPECT_EQ(e.prefs().get_int("RateUs"), 1);
    EXPECT_EQ(cue_voices(kClickClip), 1);
}

TEST_F(LevelControllerTest, CompletionAndFailureExcludeEachOther) {
    load();
    // Neither ending is accepted during the briefing.
    o.level->LevelCompleted();
    o.level->LevelFailed();
    EXPECT_FALSE(o.level->isGameComplete);
    EXPECT_FALSE(o.level->isGameFailed);
    begin();
    o.level->LevelCompleted();
    // Whichever ending comes first wins; the later call is ignored.
    o.level->LevelFailed();
    EXPECT_TRUE(o.level->isGameComplete);
    EXPECT_FALSE(o.level->isGameFailed);
    // Well beyond the half second after which a failure would have shown its dialog.
    run_for(2.1);
    EXPECT_FALSE(o.fail_dialog->active_self());

    load();
    begin();
    o.level->LevelFailed();
    // The first half of the test has already paid a reward into this store, so the balance is
    // compared with its value here and not with 0.
    const int total = e.prefs().get_int("TotalEarning");
    o.level->LevelCompleted();
    EXPECT_FALSE(o.level->isGameComplete);
    EXPECT_EQ(e.prefs().get_int("TotalEarning"), total);
    // Longer than the two seconds a completion would need to show its dialog.
    run_for(2.5);
    EXPECT_TRUE(o.fail_dialog->active_self());
    EXPECT_FALSE(o.complete_dialog->active_self());
}

TEST_F(LevelControllerTest, EndingsAreRefusedWhilePaused) {
    load();
    begin();
    // The level is already running, so only the pause can be the reason that both endings are
    // turned down here.
    o.level->PauseButton();
    o.level->LevelCompleted();
    o.level->LevelFailed();
    EXPECT_FALSE(o.level->isGameComplete);
    EXPECT_FALSE(o.level->isGameFailed);
}

TEST_F(LevelControllerTest, NextCountsWithLevelAndLoadsTheFollowingLevelAtOnce) {
    load("Level1");
    e.prefs().set_int("level", 1);
    o.level->NextButton();
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_TRUE(o.loading_panel->active_self());
    EXPECT_EQ(e.prefs().get_int("level"), 2);
    EXPECT_EQ(cue_voices(kClickClip), 1);
    // The button only requests the load; the scene changes during the next frame.
    frames(1);
    EXPECT_EQ(scene_name(), "Level2");
    // The fixture's pointers still refer to the objects of Level1, so they have to be looked up
    // again in the new scene before use.
    find_objects();
    // The new level starts again in the briefing with its starting time.
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    EXPECT_FLOAT_EQ(o.level->levelTime, kLevelStartTime);
}

TEST_F(LevelControllerTest, NextToALevelTheBuildDoesNotHoldIsLoggedAndIgnored) {
    load("Level2");
    e.prefs().set_int("level", 2);
    o.level->NextButton();
    // The counter moves on before the load is tried, so it reads 3 although the scene stays at
    // Level2.
    EXPECT_EQ(e.prefs().get_int("level"), 3);
    EXPECT_TRUE(e.log().contains("Scene 'Level3' couldn't be loaded because it is not in the build's scene list"));
    // The dialog stays usable: no loading panel over it.
    EXPECT_FALSE(o.loading_panel->active_self());
    frames(10);
    EXPECT_EQ(scene_name(), "Level2");
}

TEST_F(LevelControllerTest, NextAfterTheLastLevelReturnsToTheMenuInTheBackground) {
    load();
    // Next raises this to 16, past the last level, which leads to the main menu instead of a scene
    // for level 16.
    e.prefs().set_int("level", 15);
    o.level->NextButton();
    EXPECT_EQ(e.prefs().get_int("level"), 16);
    frames(1);
    EXPECT_EQ(scene_name(), "Level1");  // a background load takes a few frames
    frames(10);
    EXPECT_EQ(scene_name(), "MainMenu");
}

TEST(AudioScriptTest, CuesAreOneShotsThatOverlapAndNeedASource) {
    Engine e;
    install_game(e);
    e.register_scene("S", [](Engine& eng, Scene&, std::string&) {
        GameObject& a = eng.create_object("A");
        a.add_component<AudioSource>();
        a.add_component<AudioScript>().clickClip = eng.audio().clip(kClickClip);
        GameObject& b = eng.create_object("B");
        // B has a clip but no audio source, so its silence below can only come from the missing
        // source.
        b.add_component<AudioScript>().clickClip = eng.audio().clip(kClickClip);
        return true;
    });
    ASSERT_TRUE(e.load_scene_now("S"));
    e.frame(kFrame);
    // The service created last is the instance: B, which has no source and plays nothing.
    AudioScript* b = e.find("B")->get_component<AudioScript>();
    ASSERT_EQ(AudioScript::instance(e), b);
    b->PlayClickSound();
    EXPECT_EQ(e.audio().voices().size(), 0u);
    AudioScript* a = e.find("A")->get_component<AudioScript>();
    a->PlayClickSound();
    // The second click does not cut off the first; each call starts a voice of its own.
    a->PlayClickSound();
    ASSERT_EQ(e.audio().voices().size(), 2u);
    EXPECT_TRUE(e.audio().voices()[0].one_shot);
    // A cue whose clip is unset is silent.
    a->PlayLevelFailedSound();
    EXPECT_EQ(e.audio().voices().size(), 2u);
}

TEST(SoundCues, TheFourClipsExistAndAreShort) {
    Engine e;
    install_game(e);
    for (const char* name : {kClickClip, kSettingsClickClip, kLevelCompleteClip, kLevelFailedClip}) {
        auto clip = e.audio().clip(name);
        // A missing clip has to end the test here, because the checks below read through the
        // pointer.
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_GT(clip->length(), 0.02) << name;
        EXPECT_LT(clip->length(), 2.0) << name;
        // Samples must stay within -1 to 1. The fatal check stops at the first one outside, so a
        // bad clip does not fill the log with one message per sample.
        for (float s : clip->samples) ASSERT_LE(std::abs(s), 1.0f) << name;
    }
}

}  // namespace
}  // namespace kerb::test
