// The control schemes: the layout of the driving controls, the option handlers of the level
// controller and of the pause menu, the first run's string under "Controls", and tilt.

#include <gtest/gtest.h>

#include "level_fixture.hpp"

namespace kerb::test {
namespace {

using ControlSchemeTest = LevelTest;

// Each case runs on the same engine with a new store and a new load. The stored type matters as
// well as the number: an absent key and a string both give the left and right buttons, as 2 does.
// The unknown value 7 is expected to show those buttons and the wheel together, with tilt off.
TEST_F(ControlSchemeTest, ShowGameButtonsLaysOutTheStoredScheme) {
    const struct {
        const char* name;
        std::function<void(Prefs&)> store;
        bool left_right, wheel, tilt;
    } cases[] = {
        {"fresh store", [](Prefs&) {}, true, false, false},
        {"first run's string", [](Prefs& p) { p.set_string("Controls", "TouchScreen"); }, true, false, false},
        {"buttons", [](Prefs& p) { p.set_int("Controls", 2); }, true, false, false},
        {"steering wheel", [](Prefs& p) { p.set_int("Controls", 1); }, false, true, false},
        {"tilt", [](Prefs& p) { p.set_int("Controls", 3); }, false, false, true},
        {"unknown value", [](Prefs& p) { p.set_int("Controls", 7); }, true, true, false},
    };
    for (const auto& c : cases) {
        // The cases share one store, so without the wipe the "Controls" value of one case would
        // still be there for the next, and "fresh store" would depend on its place in the list.
        e.prefs().delete_all();
        c.store(e.prefs());
        load();
        // The reading is set before the OK button because the tilt case checks the steering below
        // without running a frame in between. Its three axes differ, so 0.35 can only have come
        // from x.
        e.input().set_acceleration({0.35f, -0.9f, 0.1f});
        o.level->ObjectiveOkButton();
        EXPECT_EQ(o.buttons[0]->active_self(), c.left_right) << c.name;
        EXPECT_EQ(o.buttons[1]->active_self(), c.left_right) << c.name;
        EXPECT_EQ(o.buttons[2]->active_self(), c.wheel) << c.name;
        EXPECT_TRUE(o.buttons[3]->active_self()) << c.name;
        EXPECT_TRUE(o.buttons[4]->active_self()) << c.name;
        EXPECT_EQ(VehicleInput::istilt(e), c.tilt) << c.name;
        if (c.tilt) {
            EXPECT_FLOAT_EQ(o.input->MySteerInput, 0.35f) << c.name;
        }
        // Hiding must also cover buttons 3 and 4, which every scheme above leaves shown.
        o.level->HideGameButtons();
        for (GameObject* b : o.buttons) EXPECT_FALSE(b->active_self()) << c.name;
    }
}

// The cases run in sequence on one loaded level, so each handler starts from what the one before
// it left. Tilt is left once through the buttons and once through the wheel, and both must clear
// the tilt flag.
TEST_F(ControlSchemeTest, OptionHandlersOnBothPanels) {
    enum Handler { buttons, steering, tilt };
    const struct {
        Handler handler;
        // The number expected under "Controls", which also picks the one tick that should show: 1
        // steering, 2 buttons, 3 tilt.
        int controls;
        bool wheel, left_right, istilt;
    } cases[] = {
        {tilt, 3, false, false, true},
        {buttons, 2, false, true, false},
        {steering, 1, true, false, false},
        {tilt, 3, false, false, true},
        {steering, 1, true, false, false},
    };
    for (bool on_pause_menu : {false, true}) {
        // Without this the pause menu pass would start from the 1 that the level pass stored last.
        e.prefs().delete_all();
        load();
        begin();
        for (const auto& c : cases) {
            // Counted before the handler runs: a click still sounding from the previous case would
            // satisfy click_playing() alone, while the count proves that this press started
            // exactly one sound.
            const auto clicks = e.audio().started_count();
            if (on_pause_menu) {
                if (c.handler == buttons) o.pause_menu->ButtonsOptionClicked();
                if (c.handler == steering) o.pause_menu->SteeringOptionClicked();
                if (c.handler == tilt) o.pause_menu->TiltOptionClicked();
            } else {
                if (c.handler == buttons) o.level->ButtonsOptionClicked();
                if (c.handler == steering) o.level->SteeringOptionClicked();
                if (c.handler == tilt) o.level->TiltOptionClicked();
            }
            const std::string where = std::string(on_pause_menu ? "pause menu " : "level ") + std::to_string(c.controls);
            GameObject* bt = on_pause_menu ? o.menu_buttons_tick : o.level_buttons_tick;
            GameObject* st = on_pause_menu ? o.menu_steering_tick : o.level_steering_tick;
            GameObject* tt = on_pause_menu ? o.menu_tilt_tick : o.level_tilt_tick;
            EXPECT_TRUE(click_playing()) << where;
            EXPECT_EQ(e.audio().started_count(), clicks + 1) << where;
            EXPECT_EQ(bt->active_self(), c.controls == 2) << where;
            EXPECT_EQ(st->active_self(), c.controls == 1) << where;
            EXPECT_EQ(tt->active_self(), c.controls == 3) << where;
            EXPECT_EQ(o.buttons[2]->active_self(), c.wheel) << where;
            EXPECT_EQ(o.buttons[0]->active_self(), c.left_right) << where;
            EXPECT_EQ(o.buttons[1]->active_self(), c.left_right) << where;
            // The key can also hold a string, so the type is checked beside the number.
            EXPECT_EQ(e.prefs().type_of("Controls"), Prefs::Type::int_value) << where;
            EXPECT_EQ(e.prefs().get_int("Controls"), c.controls) << where;
            EXPECT_EQ(VehicleInput::istilt(e), c.istilt) << where;
        }
    }
}

TEST_F(ControlSchemeTest, LeavingTiltKeepsTheLastReadingUntilAControlSteers) {
    load();
    begin();
    o.pause_menu->TiltOptionClicked();
    e.input().set_acceleration({-0.6f, 0, 0});
    frames(1);
    EXPECT_FLOAT_EQ(o.input->MySteerInput, -0.6f);
    o.pause_menu->ButtonsOptionClicked();
    // Far from the held -0.6, so a frame that still followed the accelerometer would show.
    e.input().set_acceleration({0.8f, 0, 0});
    frames(5);
    EXPECT_FLOAT_EQ(o.input->MySteerInput, -0.6f);
    o.input->SetSteerInput(1.0f);
    EXPECT_FLOAT_EQ(o.input->MySteerInput, 1.0f);
}

TEST_F(ControlSchemeTest, TiltFollowsTheAccelerometerEveryFrameUnsmoothed) {
    load();
    begin();
    o.level->TiltOptionClicked();
    // Each value must arrive whole after a single frame: smoothing would lag on the jump from 0.02
    // to -1.7, a dead zone could swallow 0.02, and a clamp to -1 would change -1.7.
    for (float x : {0.02f, -1.7f, 0.5f}) {
        e.input().set_acceleration({x, 0.3f, -0.9f});
        frames(1);
        EXPECT_FLOAT_EQ(o.input->MySteerInput, x);
    }
    // A steering control takes over and ends tilt.
    o.input->SetSteerInput(-0.25f);
    EXPECT_FALSE(VehicleInput::istilt(e));
    e.input().set_acceleration({0.9f, 0, 0});
    frames(1);
    EXPECT_FLOAT_EQ(o.input->MySteerInput, -0.25f);
}

// The ticks are read straight after load(), before play begins or an option is pressed, so loading
// alone must set them from the store.
TEST_F(ControlSchemeTest, PauseMenuShowsTheTickOfTheStoredScheme) {
    const struct {
        std::function<void(Prefs&)> store;
        bool buttons, steering, tilt;
    } cases[] = {
        {[](Prefs&) {}, true, false, false},
        {[](Prefs& p) { p.set_string("Controls", "TouchScreen"); }, true, false, false},
        {[](Prefs& p) { p.set_int("Controls", 1); }, false, true, false},
        {[](Prefs& p) { p.set_int("Controls", 3); }, false, false, true},
        {[](Prefs& p) { p.set_int("Controls", 9); }, false, false, false},  // left as the scene has them
    };
    for (const auto& c : cases) {
        e.prefs().delete_all();
        c.store(e.prefs());
        load();
        EXPECT_EQ(o.menu_buttons_tick->active_self(), c.buttons);
        EXPECT_EQ(o.menu_steering_tick->active_self(), c.steering);
        EXPECT_EQ(o.menu_tilt_tick->active_self(), c.tilt);
    }
}

// The flag is reached through the engine and can be set before a level exists, so one left on from
// earlier play must not steer the next level.
TEST_F(ControlSchemeTest, TiltIsClearedWhenTheLevelsInputStarts) {
    VehicleInput::set_istilt(e, true);
    load();
    EXPECT_FALSE(VehicleInput::istilt(e));
}

}  // namespace
}  // namespace kerb::test
