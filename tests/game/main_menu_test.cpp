// The main menu (Play, the exit dialog and the back key, privacy, links), the timed panel
// switch, the slideshow, and the mode and environment screens.

#include <gtest/gtest.h>

#include "game/shell/main_menu_animation_script.hpp"
#include "game/shell/main_menu_script.hpp"
#include "game/shell/mode_selection_script.hpp"
#include "game/shell/splash_controller.hpp"
#include "shell_fixture.hpp"
#include "../support/temp_dir.hpp"

namespace kerb::test {
namespace {

// Presses the buttons and keys of the menu screens, steps frames, and compares the panels, the
// bar, the stored values, the click count and the calls made to a recording ad service. open_menu
// installs that service first and then builds the menu with the next panel, the overlay and the
// exit dialog hidden. Its argument sets how long a panel switch takes: a press starts the wait,
// the bar fills, and the next panel replaces the menu. The slideshow, mode and environment tests
// build their own objects on the plain fixture.
class MainMenuTest : public ShellTest {
protected:
    MainMenuScript* menu = nullptr;
    GameObject *panel = nullptr, *next = nullptr, *loading = nullptr, *exit_dialog = nullptr;
    Slider* bar = nullptr;
    Text* label = nullptr;
    // Holds the names of the calls in the order they came, so back() is the latest request.
    RecordingAds* ads = nullptr;

    void open_menu(float time_to_load = 1.0f) {
        // Installed before the screen opens, because the menu asks for its banner while opening
        // and that call must be recorded too.
        ads = &add_ads();
        open([&, time_to_load](Engine& engine) {
            GameObject& canvas = make(engine, "Canvas");
            canvas.add_component<Canvas>();
            panel = &make(engine, "MainMenuPanel", &canvas);
            next = &make(engine, "NextPanel", &canvas, false);
            loading = &make(engine, "Loading", &canvas, false);
            exit_dialog = &make(engine, "ExitDialog", &canvas, false);
            std::tie(bar, label) = make_bar(engine, *loading);
            // The menu sits on the very panel it switches away from, so hiding that panel also
            // stops the menu's own frame work.
            menu = &panel->add_component<MainMenuScript>();
            menu->MainMenuPanel = ref(panel);
            menu->nextPanel = ref(next);
            menu->loading = ref(loading);
            menu->exitDialogue = ref(exit_dialog);
            menu->loadingbar = ref(bar);
            menu->loadingPercentageText = ref(label);
            menu->timeToLoad = time_to_load;
        });
    }
};

TEST_F(MainMenuTest, StartAsksForTheBannerAndRunsTheClock) {
    // A stopped clock makes the later check meaningful: the 1.0 can only come from the menu's
    // start.
    e.clock().set_time_scale(0.0);
    open_menu();
    EXPECT_EQ(ads->calls, std::vector<std::string>{"RequestBannerTopRight"});
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    EXPECT_EQ(MainMenuScript::instance(e), menu);
}

TEST_F(MainMenuTest, PlayShowsAnAdClicksAndSwitchesToTheNextPanelAfterTheWait) {
    open_menu(1.0f);
    const auto before = sounds();
    menu->PlayButton();
    EXPECT_EQ(ads->calls.back(), "ShowInterstitial");
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_FALSE(loading->active_self());  // Play does not show the overlay itself
    // Halfway through the one-second wait, so the bar must lie strictly between empty and full.
    // The next step brings the total to 1.05 s, just past the end.
    seconds(0.5);
    EXPECT_TRUE(panel->active_self());
    EXPECT_GT(bar->value(), 0.0f);
    EXPECT_LT(bar->value(), 100.0f);
    seconds(0.55);
    EXPECT_TRUE(next->active_self());
    EXPECT_FALSE(panel->active_self());
    EXPECT_FALSE(loading->active_self());
    EXPECT_EQ(bar->value(), 100.0f);
    EXPECT_EQ(label->text, " 100 %");
}

TEST_F(MainMenuTest, ASecondSwitchStartsWithTheBarFullAndStillEndsOnThePanel) {
    open_menu(0.5f);
    menu->DoLoadingAnimation(next);
    seconds(0.6);
    // The first switch left the panels the other way round. They are put back by hand, and the
    // label is emptied so that its final text can only come from the second switch.
    panel->set_active(true);
    next->set_active(false);
    label->text.clear();
    menu->DoLoadingAnimation(next);
    // A bar that began again would be far from 100 after three frames. The full bar does not
    // shorten the wait: the panel still changes only once the half second has run.
    frames(3);
    EXPECT_EQ(bar->value(), 100.0f);  // not reset
    seconds(0.5);
    EXPECT_EQ(label->text, " 100 %");
    EXPECT_TRUE(next->active_self());
    EXPECT_FALSE(panel->active_self());
}

TEST_F(MainMenuTest, WithNoTimeToLoadTheBarJumpsAndThePanelChangesNextFrame) {
    open_menu(0.0f);
    const auto before = sounds();
    menu->DoLoadingAnimation(next);
    EXPECT_EQ(sounds(), before);  // no sound, no ad
    // The one call is the banner request made at opening; DoLoadingAnimation adds none, unlike
    // PlayButton.
    EXPECT_TRUE(ads->calls.size() == 1);
    // With a wait of zero the bar is full before the call returns, while the panels change in the
    // following frame.
    EXPECT_EQ(bar->value(), 100.0f);
    EXPECT_TRUE(panel->active_self());
    frames(1);
    EXPECT_TRUE(next->active_self());
    EXPECT_FALSE(panel->active_self());
}

TEST_F(MainMenuTest, ASwitchWithNowhereToGoKeepsTheMenuRatherThanABlankScreen) {
    struct Case {
        const char* name;
        bool destroy_during_wait;  // false: no panel named at all
    };
    for (const Case c : {Case{"no panel", false}, Case{"panel gone during the wait", true}}) {
        SCOPED_TRACE(c.name);
        open_menu(0.5f);
        // The log carries over between the two cases. Searching from this position keeps the first
        // case's message from satisfying the second.
        const std::size_t from = e.log().size();
        if (!c.destroy_during_wait) menu->nextPanel.reset();
        // Play does not raise the overlay, so it is raised here to show that the failed switch
        // takes it down again.
        loading->set_active(true);
        menu->PlayButton();
        // Destroyed after the press, so the panel was there when the wait began and is missing
        // only when the switch is due.
        if (c.destroy_during_wait) e.destroy(*next);
        seconds(0.6);
        EXPECT_TRUE(panel->active_self());
        EXPECT_FALSE(loading->active_self());
        EXPECT_TRUE(e.log().contains("MainMenuScript: the panel to switch to is missing; the main menu stays", from));
    }
}

TEST_F(MainMenuTest, TheBackKeyHeldDownRepeatsTheExitDialogEveryFrame) {
    open_menu();
    const auto before = sounds();
    e.input().set_key("escape", true);
    // The key is held across three frames, and each of them asks for the dialog again: three
    // clicks for one press.
    frames(3);
    EXPECT_EQ(sounds(), before + 3);
    EXPECT_TRUE(exit_dialog->active_self());
    // No while the key is still down: hidden until the next frame's test shows it again.
    menu->NoButton();
    EXPECT_FALSE(exit_dialog->active_self());
    frames(1);
    EXPECT_TRUE(exit_dialog->active_self());
    e.input().set_key("escape", false);
    // Gives the menu a frame with the key up before No is pressed; otherwise the dialog could come
    // straight back.
    frames(1);
    menu->NoButton();
    // Counted after No, so that a click of the button itself is not mistaken for the dialog
    // opening again.
    const auto settled = sounds();
    frames(5);
    EXPECT_FALSE(exit_dialog->active_self());
    EXPECT_EQ(sounds(), settled);
}

// A phone's browser may run the menu at 5 fps: a back-key tap of 100 ms starts and ends
// between two frames, and still opens the dialog, once.
TEST_F(MainMenuTest, ABackKeyTapBetweenTwoFramesOpensTheExitDialogOnce) {
    open_menu();
    const auto before = sounds();
    e.input().set_key("escape", true);
    // Down and up again before any frame runs: by the time the menu looks, the key is already
    // released. A test of the current key state alone would miss the tap.
    e.input().set_key("escape", false);
    frames(1);
    EXPECT_TRUE(exit_dialog->active_self());
    EXPECT_EQ(sounds(), before + 1);
    menu->NoButton();
    const auto settled = sounds();
    // The tap must be used up by the one frame that heard it; these frames would show the dialog
    // again if it lingered.
    frames(3);
    EXPECT_FALSE(exit_dialog->active_self()) << "the tap opened the dialog again";
    EXPECT_EQ(sounds(), settled);
}

TEST_F(MainMenuTest, TheBackKeyIsNotHeardOnceThePanelHasGone) {
    open_menu(0.0f);
    // With no waiting time, a single frame is enough to hide the menu's panel. The key goes down
    // only after that, when the menu on the hidden panel no longer tests for it.
    menu->PlayButton();
    frames(1);
    e.input().set_key("escape", true);
    frames(2);
    EXPECT_FALSE(exit_dialog->active_self());
}

TEST_F(MainMenuTest, YesQuitsWithTheProgressOnDisk) {
    TempDir dir;
    const auto file = dir.path() / "save.dat";
    // The store is tied to a file before the menu opens, so that quitting has somewhere to write.
    e.prefs().open(file);
    open_menu();
    // The test does not save by itself; the value has to reach the file through the menu and the
    // store.
    e.prefs().set_int("UnlockedLevel", 4);
    menu->Exitbtn();
    EXPECT_TRUE(exit_dialog->active_self());
    menu->YesButton();
    EXPECT_TRUE(e.host().quit_requested());
    // Read back by a store of its own, as the next run would.
    Log log;
    Prefs next_run(log);
    next_run.open(file);
    EXPECT_EQ(next_run.get_int("UnlockedLevel"), 4);
}

TEST_F(MainMenuTest, PrivacyGoesToTheAdServiceAndLinksToThePlatform) {
    open_menu();
    const auto before = sounds();
    menu->OpenPrivacyPolicy();
    EXPECT_EQ(ads->calls.back(), "ShowPrivacyDialog");
    EXPECT_EQ(sounds(), before);
    menu->OpenURL("https://example.org/more");
    // The baseline dates from before the privacy button, so the single click belongs to the link.
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_EQ(e.host().opened_urls(), std::vector<std::string>{"https://example.org/more"});
}

TEST_F(MainMenuTest, WithoutAnAdServiceEveryButtonStillWorks) {
    open([&](Engine& engine) {
        GameObject& p = make(engine, "Panel");
        next = &make(engine, "Next", nullptr, false);
        // Only the next panel is set. The overlay, the bar, its label and the exit dialog stay
        // unset along with the ad service, and Play must still get through to the switch.
        menu = &p.add_component<MainMenuScript>();
        menu->nextPanel = ref(next);
        panel = &p;
    });
    menu->PlayButton();
    menu->OpenPrivacyPolicy();
    frames(2);
    EXPECT_TRUE(next->active_self());
}

// ---- the slideshow ----

TEST_F(ShellTest, TheSlideshowShowsOnePictureAtATimeForSixSecondsEach) {
    MainMenuAnimationScript* show = nullptr;
    std::vector<GameObject*> pictures;
    e.clock().set_time_scale(0.0);
    open([&](Engine& engine) {
        GameObject& o = make(engine, "Slideshow");
        show = &o.add_component<MainMenuAnimationScript>();
        // The pictures are created active, so the first "1000" shows that the script hides the
        // other three when it starts.
        for (int i = 0; i < 4; ++i) pictures.push_back(&make(engine, "Img" + std::to_string(i + 1), &o));
        show->img1 = ref(pictures[0]);
        show->img2 = ref(pictures[1]);
        show->img3 = ref(pictures[2]);
        show->img4 = ref(pictures[3]);
    });
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    auto shown = [&] {
        std::string s;
        for (GameObject* p : pictures) s += p->active_self() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(), "1000");
    // Stops just short of the first change at 6 s. The 0.2 s that follow lead to 6.1 s, and the
    // steps of six seconds then land 0.1 s after each change, at 12.1, 18.1 and 24.1 s, clear of
    // rounding at the boundary.
    seconds(5.9);
    EXPECT_EQ(shown(), "1000");
    seconds(0.2);
    EXPECT_EQ(shown(), "0100");
    seconds(6);
    EXPECT_EQ(shown(), "0010");
    seconds(6);
    EXPECT_EQ(shown(), "0001");
    seconds(6);
    EXPECT_EQ(shown(), "1000");  // 24 s after the start
    // A number outside 1..4 shows none and starts over.
    show->currentImg = 7;
    // Called directly, without waiting for the timer: 7 matches no picture, so the four are hidden
    // and the number returns to 1.
    show->playAnimation();
    EXPECT_EQ(shown(), "0000");
    EXPECT_EQ(show->currentImg, 1);
}

// ---- modes and environments ----

TEST_F(ShellTest, EachModeIsRecordedBeforeTheLevelListLoadsAndItsClickPlays) {
    struct Case {
        // A pointer to the handler lets the three modes go through the same steps.
        void (ModeSelectionScript::*button)();
        int mode;
    };
    for (const Case c : {Case{&ModeSelectionScript::FreeModeClicked, 1}, Case{&ModeSelectionScript::TimeTrialModeClicked, 2},
                         Case{&ModeSelectionScript::ArcadeModeClicked, 3}}) {
        SCOPED_TRACE(c.mode);
        ModeSelectionScript* modes = nullptr;
        // Each click leads away to the level list, so every mode needs a newly opened screen.
        open([&](Engine& engine) { modes = &make(engine, "Modes").add_component<ModeSelectionScript>(); });
        const auto before = sounds();
        (modes->*c.button)();
        // Read before a frame runs: the mode is stored within the click, and the scene changes
        // only in the frame after it.
        EXPECT_EQ(e.prefs().get_int("SelectedMode"), c.mode);
        EXPECT_EQ(sounds(), before + 1);
        frames(1);
        EXPECT_EQ(scene(), "LevelSelection");
    }
    // Back leaves the mode alone.
    ModeSelectionScript* modes = nullptr;
    open([&](Engine& engine) { modes = &make(engine, "Modes").add_component<ModeSelectionScript>(); });
    const auto before = sounds();
    modes->backbuttonclicked();
    EXPECT_EQ(sounds(), before + 1);
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
    // Still the 3 stored by the last mode of the loop.
    EXPECT_EQ(e.prefs().get_int("SelectedMode"), 3);
}

TEST_F(ShellTest, AnEnvironmentIsKeptForTheRunAndLeadsToTheGarageSilently) {
    EnvironmentHandler* envs = nullptr;
    open([&](Engine& engine) { envs = &make(engine, "Environments").add_component<EnvironmentHandler>(); });
    // The value before any pick is 1, so the pick of 3 is a visible change.
    EXPECT_EQ(GameConstants::enviorment_no(e), 1);
    const auto before = sounds();
    envs->EnvironmentButtonClicked(3);
    EXPECT_EQ(GameConstants::enviorment_no(e), 3);
    frames(1);
    EXPECT_EQ(scene(), "BusSelection");
    // The number is looked up through the engine, not the screen's object, and outlasts the scene
    // in which it was picked.
    EXPECT_EQ(GameConstants::enviorment_no(e), 3);  // across the load
    open([&](Engine& engine) { envs = &make(engine, "Environments").add_component<EnvironmentHandler>(); });
    envs->BackButtonClicked();
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
    // The count was taken before the pick, so this covers both handlers: neither the environment
    // button nor Back makes a click.
    EXPECT_EQ(sounds(), before);
}

}  // namespace
}  // namespace kerb::test
