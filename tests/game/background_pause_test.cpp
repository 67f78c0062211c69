// Leaving the game (the window loses the focus, the phone app goes to the background) while
// driving pauses the level through its own pause button, whichever handler the level bound to
// it: the level controller's (Level1) or the pause menu's (Level2). Played on the shipped
// levels, set up as the game sets itself up, since which handler a level uses is its scene data.

#include <gtest/gtest.h>

#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/pause_menu_script.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

class BackgroundPauseTest : public ::testing::TestWithParam<const char*> {
protected:
    Engine e;
    GameplayScript* level = nullptr;
    PauseMenuScript* menu = nullptr;
    Button* pause = nullptr;
    GameObject* dialog = nullptr;  // the one the level's own pause handler shows

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(prepare_game(e, KERB_CONTENT_DIR, error)) << error;
        load();
    }
    // The level afresh, in its briefing.
    void load() {
        std::string error;
        ASSERT_TRUE(start_game(e, GetParam(), error)) << error;
        e.frame(kFrame);
        level = e.find_object_of_type<GameplayScript>();
        menu = e.find_object_of_type<PauseMenuScript>();
        ASSERT_TRUE(level && menu);
        GameObject* hud = e.find("HUD");
        ASSERT_NE(hud, nullptr);
        GameObject* button = hud->child("PauseButton");  // hidden in the briefing
        ASSERT_NE(button, nullptr);
        pause = button->get_component<Button>();
        ASSERT_TRUE(pause && pause->on_click.size() == 1);
        dialog = pause->on_click[0].type == "PauseMenuScript" ? menu->PauseDialog.get() : level->pausedialouge.get();
        ASSERT_NE(dialog, nullptr);
    }
    void start_driving() {
        GameObject* ok = e.find("Dialogs/ObjectivePanel/Window/OkButton");
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(ok->get_component<Button>()->click());
        e.frame(kFrame);
        ASSERT_TRUE(level->isGameStarted);
        ASSERT_EQ(e.clock().time_scale(), 1.0);
    }
    void away_and_back() {
        e.set_application_paused(true);
        e.frame(kFrame);
        e.set_application_paused(false);
        e.frame(kFrame);
    }
};

TEST_P(BackgroundPauseTest, LeavingWhileDrivingPressesTheLevelsPauseButton) {
    // The briefing: the clock stands still behind the objective; there is nothing to pause.
    away_and_back();
    EXPECT_FALSE(dialog->active_self());
    EXPECT_FALSE(level->isGamePaused);

    start_driving();
    // On foot the driving controls are hidden; leaving still pauses.
    level->HideGameButtons();
    e.set_application_paused(true);
    EXPECT_TRUE(dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    EXPECT_EQ(e.audio().listener_volume(), 0.0f);
    // Coming back leaves the pause dialog up for the player to resume from.
    e.frame(kFrame);
    e.set_application_paused(false);
    e.frame(kFrame);
    EXPECT_TRUE(dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 0.0);
}

TEST_P(BackgroundPauseTest, LeavingAfterTheLevelEndedChangesNothing) {
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "complete" : "failed");
        load();
        start_driving();
        if (won)
            level->LevelCompleted();
        else
            level->LevelFailed();
        const double scale = e.clock().time_scale();
        away_and_back();
        EXPECT_FALSE(level->pausedialouge->active_self());
        EXPECT_FALSE(menu->PauseDialog->active_self());
        EXPECT_EQ(e.clock().time_scale(), scale);
    }
}

TEST_P(BackgroundPauseTest, APauseButtonThatCannotBePressedIsNotPressed) {
    start_driving();
    pause->interactable = false;
    away_and_back();
    EXPECT_FALSE(dialog->active_self());
    EXPECT_EQ(e.clock().time_scale(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Levels, BackgroundPauseTest, ::testing::Values("Level1", "Level2"));

}  // namespace
}  // namespace kerb::test
