// The level grid: which levels are open, their locks, the lock panel, the level's load behind
// the bar, one more level on demand, the way back; and the scrolling list of the game modes.

#include <gtest/gtest.h>

#include "game/shell/level_selection.hpp"
#include "game/shell/level_selection_script_scroll.hpp"
#include "game/shell/scene_loading.hpp"
#include "shell_fixture.hpp"

namespace kerb::test {
namespace {

// Builds a level grid of its own for a test, calls the grid's handlers directly and then reads the
// stored values, the panels, the click count and the current scene. open_grid creates the objects
// with the panel hidden; show_screen activates it and runs the frame in which the grid reads the
// stored progress and sets its locks. Progress that a test depends on is therefore stored before
// show_screen. The scrolling list is tested at the end on the plain fixture, with objects made in
// the test.
class LevelGridTest : public ShellTest {
protected:
    // The expected lock strings are written out by hand with one character per button, so a change
    // here means changing their length too.
    static constexpr int kButtons = 15;
    LevelSelection* grid = nullptr;
    GameObject *panel = nullptr, *lock_panel = nullptr, *previous = nullptr, *loading = nullptr;
    // In button order from zero: locks[3] belongs to level 4.
    std::vector<GameObject*> locks;
    Slider* bar = nullptr;
    Text* label = nullptr;

    // The screen opens with its panel hidden, as a menu panel is until it is switched to.
    void open_grid() {
        open([&](Engine& engine) {
            GameObject& canvas = make(engine, "Canvas");
            canvas.add_component<Canvas>();
            panel = &make(engine, "LevelPanel", &canvas, false);
            previous = &make(engine, "GaragePanel", &canvas, false);
            lock_panel = &make(engine, "LockPanel", panel, false);
            loading = &make(engine, "Loading", &canvas, false);
            std::tie(bar, label) = make_bar(engine, *loading);
            grid = &panel->add_component<LevelSelection>();
            // The tests with a case table call open_grid once per case. Without this, pointers
            // from the earlier screen would stay in front and locks_shown would return 30
            // characters on the second pass.
            locks.clear();
            for (int n = 1; n <= kButtons; ++n) {
                GameObject& b = make(engine, "Level" + std::to_string(n), panel);
                grid->levelButton.push_back(ref(&b.add_component<Button>()));
                make(engine, "Label", &b);
                // The grid is handed the buttons but no reference to the locks, so the lock stays
                // a child of its button.
                locks.push_back(&make(engine, "Lock", &b));
            }
            grid->loadingbar = ref(bar);
            grid->loadingPercentageText = ref(label);
            grid->lockLevelPanel = ref(lock_panel);
            grid->levelSelectionPanel = ref(panel);
            grid->previousPanel = ref(previous);
            grid->loading = ref(loading);
            // The Back test relies on this value: its two frames and a further half second outlast
            // the wait.
            grid->timeToLoad = 0.5f;
        });
    }
    void show_screen() {
        panel->set_active(true);
        frames(1);
    }
    // Gives one character per level, level 1 first: 'L' for a lock that is shown, '.' for one that
    // is hidden. Three open levels read as three dots and twelve L's.
    std::string locks_shown() const {
        std::string s;
        for (GameObject* l : locks) s += l->active_self() ? 'L' : '.';
        return s;
    }
};

// With no progress stored, opening the screen itself writes the starting values, so the test
// stores nothing beforehand.
TEST_F(LevelGridTest, FirstVisitOpensLevelOneAlone) {
    open_grid();
    show_screen();
    EXPECT_EQ(e.prefs().get_int("UnlockedLevel"), 1);
    EXPECT_EQ(e.prefs().get_string("1"), "1 0");
    EXPECT_EQ(grid->unlockLevelNum, 1);
    EXPECT_EQ(grid->levelNum, 1);
    EXPECT_EQ(locks_shown(), ".LLLLLLLLLLLLLL");
}

TEST_F(LevelGridTest, TheOpenRangeFollowsTheSavedProgressEachTimeTheScreenOpens) {
    struct Case {
        int unlocked;
        const char* locks;
    };
    // 15 is exactly the number of buttons; 16 and 40 lie past the last one. Those must open the
    // whole grid without reaching for a sixteenth button, and unlockLevelNum still reports the
    // stored number, not one cut down to 15.
    for (const Case c : {Case{3, "...LLLLLLLLLLLL"}, Case{15, "..............."}, Case{16, "..............."}, Case{40, "..............."}}) {
        SCOPED_TRACE(c.unlocked);
        e.prefs().set_int("UnlockedLevel", c.unlocked);
        open_grid();
        show_screen();
        EXPECT_EQ(locks_shown(), c.locks);
        EXPECT_EQ(grid->unlockLevelNum, c.unlocked);
        EXPECT_FALSE(e.prefs().has_key("1"));  // only a first visit writes it
    }
}

TEST_F(LevelGridTest, ALockedPickIsRecordedShowsTheLockPanelOnceClickedAndLoadsNothing) {
    e.prefs().set_int("UnlockedLevel", 3);
    open_grid();
    show_screen();
    const auto before = sounds();
    grid->LoadLevel("4");
    // Level 4 is one past the stored 3, the nearest locked pick. The number is stored even though
    // the pick is refused.
    EXPECT_EQ(e.prefs().get_int("level"), 4);
    EXPECT_TRUE(lock_panel->active_self());
    EXPECT_FALSE(loading->active_self());
    EXPECT_EQ(sounds(), before + 1);
    grid->OkButtonClick();
    EXPECT_FALSE(lock_panel->active_self());
    // Longer than the 13 frames in which an open pick reaches its level in the next test, so a
    // load started by mistake would show up here.
    frames(20);
    EXPECT_EQ(scene(), "Screen");
}

TEST_F(LevelGridTest, AnOpenPickLoadsItsLevelBehindTheBarWithTheClockLeftAlone) {
    e.prefs().set_int("UnlockedLevel", 3);
    open_grid();
    show_screen();
    grid->LoadLevel("4");  // the lock panel up from a locked pick first
    // Half speed, not 1, so that a handler resetting the clock to normal would be caught by the
    // last check.
    e.clock().set_time_scale(0.5);
    grid->LoadLevel("3");
    EXPECT_FALSE(lock_panel->active_self());
    EXPECT_TRUE(loading->active_self());
    EXPECT_EQ(e.prefs().get_int("level"), 3);
    // Few enough frames to catch the load under way, with the label following whatever value the
    // bar has at that moment.
    frames(3);
    EXPECT_GT(bar->value(), 0.0f);
    EXPECT_EQ(label->text, loading_percentage_text(bar->value(), false));
    frames(10);
    EXPECT_EQ(scene(), "Level3");
    EXPECT_EQ(e.clock().time_scale(), 0.5);
}

TEST_F(LevelGridTest, ALevelThatCannotLoadLeavesTheGridUsableNotBehindTheOverlay) {
    struct Case {
        const char* why;
        const char* level;
    };
    // This builder reports failure for Level3, which gives the second case a level that is known
    // by name but cannot be built.
    e.register_scene("Level3", [](Engine&, Scene&, std::string& error) {
        error = "a damaged level file";
        return false;
    });
    for (const Case c : {Case{"a level the build does not hold", "16"}, Case{"a level that does not build", "3"}}) {
        SCOPED_TRACE(c.why);
        // Both picks have to pass the lock check: with 3 stored, level 16 would only bring up the
        // lock panel and no load would be tried.
        e.prefs().set_int("UnlockedLevel", 16);
        open_grid();
        show_screen();
        grid->LoadLevel(c.level);
        frames(15);
        EXPECT_EQ(scene(), "Screen");
        EXPECT_FALSE(loading->active_self()) << "the overlay would keep every press from the grid";
        EXPECT_TRUE(panel->active_self());
    }
}

TEST_F(LevelGridTest, OneMoreLevelOpensAtOnceThoughItsLockStaysUntilTheScreenReopens) {
    e.prefs().set_int("UnlockedLevel", 3);
    open_grid();
    show_screen();
    const auto before = sounds();
    // Raises the stored progress from 3 to 4 without redrawing the grid. The lock of level 4 is
    // still visible, yet the pick that follows is accepted, because LoadLevel goes by the raised
    // progress and not by the lock on screen.
    grid->Unlocklevelbutton();
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_EQ(e.prefs().get_int("UnlockedLevel"), 4);
    EXPECT_EQ(e.prefs().get_int("unlockleveladd"), 1);
    EXPECT_TRUE(locks[3]->active_self());
    grid->LoadLevel("4");
    EXPECT_FALSE(lock_panel->active_self());
    frames(12);
    EXPECT_EQ(scene(), "Level4");
}

TEST_F(LevelGridTest, ALevelNameThatIsNoNumberAbandonsThePick) {
    open_grid();
    show_screen();
    const auto before = sounds();
    // The whole text has to be a number. A parser such as atoi would take "3a" and " 3" as 3, so
    // these two catch a lenient conversion. The cases share one grid, and nothing may be stored by
    // any of them.
    for (const char* bad : {"", "two", "3a", " 3"}) {
        SCOPED_TRACE(bad);
        grid->LoadLevel(bad);
        EXPECT_EQ(grid->levelNum, 1);
        EXPECT_FALSE(e.prefs().has_key("level"));
    }
    EXPECT_EQ(sounds(), before);
    EXPECT_FALSE(lock_panel->active_self());
    EXPECT_FALSE(loading->active_self());
}

TEST_F(LevelGridTest, BackShowsTheOverlayAndReturnsToThePreviousPanelWithoutResettingTheBar) {
    open_grid();
    show_screen();
    // A starting value that a reset would lose: two frames after Back, a bar begun again from zero
    // would still be well below 40.
    bar->set_value(40);
    const auto before = sounds();
    grid->BackButton();
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_TRUE(loading->active_self());
    frames(2);
    EXPECT_GE(bar->value(), 40.0f);
    seconds(0.5);
    EXPECT_TRUE(previous->active_self());
    EXPECT_FALSE(panel->active_self());
    EXPECT_FALSE(loading->active_self());
    EXPECT_EQ(label->text, " 100 %");
    // Reopened: the pick starts over at level 1.
    grid->levelNum = 5;
    // Back has hidden the panel, so this activates it anew, and that puts the pick of 5 back to 1.
    show_screen();
    EXPECT_EQ(grid->levelNum, 1);
}

TEST_F(LevelGridTest, ALinkIsHandedOnWithAClick) {
    open_grid();
    show_screen();
    const auto before = sounds();
    grid->OpenURL("https://example.org/rate");
    EXPECT_EQ(sounds(), before + 1);
    // Comparing the whole list also shows that the link was passed on once.
    EXPECT_EQ(e.host().opened_urls(), std::vector<std::string>{"https://example.org/rate"});
}

// ---- the scrolling list ----

TEST_F(ShellTest, TheScrollingListRecordsThePickShowsItsPictureAndOpensTheEnvironments) {
    LevelSelectionScriptScroll* list = nullptr;
    Image* picture = nullptr;
    // Stopped beforehand, so that the check after opening proves the list starts the clock again.
    e.clock().set_time_scale(0.0);
    open([&](Engine& engine) {
        list = &make(engine, "List").add_component<LevelSelectionScriptScroll>();
        picture = &make(engine, "Loading").add_component<Image>();
        // Only the image is switched off; its object stays active, and the list is given no
        // reference to it.
        picture->set_enabled(false);
    });
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    const auto before = sounds();
    // The argument counts from zero and the stored level from one: 6 is stored as 7, and 0 further
    // down as 1.
    list->LevelButtonClicked(6);
    EXPECT_EQ(e.prefs().get_int("CurrentLevel"), 7);
    EXPECT_TRUE(picture->enabled());
    EXPECT_EQ(sounds(), before + 1);
    frames(1);
    EXPECT_EQ(scene(), "Environment Selection");

    open([&](Engine& engine) { list = &make(engine, "List").add_component<LevelSelectionScriptScroll>(); });
    list->LevelButtonClicked(0);  // no "Loading" object here: the pick goes on
    EXPECT_EQ(e.prefs().get_int("CurrentLevel"), 1);
    frames(1);
    EXPECT_EQ(scene(), "Environment Selection");

    open([&](Engine& engine) { list = &make(engine, "List").add_component<LevelSelectionScriptScroll>(); });
    list->BackButtonClicked();
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
}

}  // namespace
}  // namespace kerb::test
