// The game's autopilot on the shipped levels: a careful driver that uses only a player's inputs
// (the vehicle input's commands and taps on the on-screen buttons), at town speeds, stopping in
// every bay. It must finish each level with about a third of the starting time left; when it
// cannot drive or gives up, it says why.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "engine/ui.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/autopilot/autopilot_route.hpp"
#include "game/install.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/rigidbody.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Longer than any level's countdown; a run that needs it has gone wrong.
constexpr int kMostFrames = 60 * 600;

class ShippedLevel : public ::testing::Test {
protected:
    Engine e;
    ShippedLevel() {
        install_game(e);
        std::string error;
        EXPECT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
        e.set_build_scenes(scenes);
        e.set_scene_loader(SceneLoader(KERB_CONTENT_DIR).builder());
    }
    void load(const std::string& scene) {
        const auto from = e.log().size();
        ASSERT_TRUE(e.load_scene_now(scene)) << (e.log().size() > from ? e.log().lines(from).back() : "");
        e.frame(kFrame);
    }
    AutopilotRoute& route() { return *e.find_object_of_type<AutopilotRoute>(); }
    // Frames until the autopilot stops driving; returns how many ran.
    int run(Autopilot& pilot) {
        int frames = 0;
        while (pilot.step() == AutopilotStatus::driving && frames < kMostFrames) {
            e.frame(kFrame);
            ++frames;
        }
        return frames;
    }
    std::vector<std::string> scenes;
};

class CarefulDriver : public ShippedLevel, public ::testing::WithParamInterface<const char*> {};

TEST_P(CarefulDriver, FinishesWithAboutAThirdOfTheTimeLeft) {
    load(GetParam());
    Autopilot pilot(e);
    const int frames = run(pilot);
    ASSERT_EQ(pilot.status(), AutopilotStatus::won) << pilot.report() << " after " << frames / 60.0 << " s";
    auto* level = e.find_object_of_type<GameplayScript>();
    EXPECT_TRUE(level->isGameComplete);
    EXPECT_NE(pilot.report().find(std::string("won ") + GetParam()), std::string::npos) << pilot.report();
    const float left = pilot.time_left() / pilot.level_time();
    std::printf("%s: %s\n", GetParam(), pilot.report().c_str());
    EXPECT_GE(left, 1.0f / 3.0f);
    EXPECT_LT(left, 0.42f);
}

INSTANTIATE_TEST_SUITE_P(Levels, CarefulDriver, ::testing::Values("Level1", "Level2"));

// Every level a player can reach carries a route the autopilot can drive.
TEST_F(ShippedLevel, EveryLevelInTheBuildHasARouteToDrive) {
    int levels = 0;
    for (const std::string& scene : scenes) {
        load(scene);
        if (!GameplayScript::instance(e)) continue;
        ++levels;
        Autopilot pilot(e);
        EXPECT_EQ(pilot.step(), AutopilotStatus::driving) << scene << ": " << pilot.report();
        EXPECT_EQ(pilot.level_time(), GameplayScript::instance(e)->levelTime) << scene;
    }
    EXPECT_GE(levels, 2);
}

// A level spoiled one way, and what the autopilot must say about it.
template <class Spoiled>
struct Spoil {
    const char* name;
    std::function<void(Engine&, Spoiled&)> spoil;
    const char* reason;
};

template <class Spoiled>
void PrintTo(const Spoil<Spoiled>& c, std::ostream* os) {
    *os << c.name;
}

using BadRoute = Spoil<AutopilotRoute>;
using GivingUp = Spoil<AutopilotSettings>;

class RouteThatCannotBeDriven : public ShippedLevel, public ::testing::WithParamInterface<BadRoute> {};

TEST_P(RouteThatCannotBeDriven, IsRefusedWithTheReason) {
    load("Level1");
    GetParam().spoil(e, route());
    Autopilot pilot(e);
    EXPECT_EQ(pilot.step(), AutopilotStatus::no_route);
    EXPECT_NE(pilot.report().find(GetParam().reason), std::string::npos) << pilot.report();
    // Nothing was pressed: the level is still in its briefing.
    e.frame(kFrame);
    EXPECT_EQ(pilot.step(), AutopilotStatus::no_route);
    EXPECT_FALSE(GameplayScript::instance(e)->isGameStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteThatCannotBeDriven,
    ::testing::Values(
        BadRoute{"NoRouteObject", [](Engine& e, AutopilotRoute&) { e.find("AutopilotRoute")->set_active(false); },
                 "scene 'Level1' has no AutopilotRoute"},
        BadRoute{"NoWaypoints",
                 [](Engine&, AutopilotRoute& r) {
                     r.waypoints.clear();
                     r.speeds.clear();
                     r.objectives.clear();
                 },
                 "has no waypoints"},
        BadRoute{"ASpeedMissing", [](Engine&, AutopilotRoute& r) { r.speeds.pop_back(); }, "11 waypoints but 10 speeds"},
        BadRoute{"AnObjectiveMissing", [](Engine&, AutopilotRoute& r) { r.objectives.pop_back(); },
                 "11 waypoints but 10 objectives"},
        BadRoute{"StandingSpeed", [](Engine&, AutopilotRoute& r) { r.speeds[2] = 0.0f; }, "point 3: speed 0 is not above 0"},
        BadRoute{"UnknownObjective", [](Engine& e, AutopilotRoute& r) { r.objectives[0] = ref(e.find("Ground")); },
                 "point 1: the autopilot knows no objective on 'Ground'"},
        BadRoute{"NoStartButton", [](Engine&, AutopilotRoute& r) { r.startButton = {}; }, "names no startButton"}),
    [](const auto& info) { return std::string(info.param.name); });

class AutopilotThatCannotWin : public ShippedLevel, public ::testing::WithParamInterface<GivingUp> {};

TEST_P(AutopilotThatCannotWin, GivesUpWithTheReasonAndLetsGoOfTheBus) {
    load("Level1");
    AutopilotSettings settings;
    GetParam().spoil(e, settings);
    Autopilot pilot(e, settings);
    run(pilot);
    EXPECT_EQ(pilot.status(), AutopilotStatus::lost) << pilot.report();
    EXPECT_THAT(pilot.report(), ::testing::StartsWith("lost Level1: "));
    EXPECT_THAT(pilot.report(), ::testing::ContainsRegex(GetParam().reason));
    auto* input = e.find_object_of_type<VehicleInput>();
    EXPECT_EQ(input->MyRaceInput, 0.0f);
    EXPECT_EQ(input->MySteerInput, 0.0f);
    // Once lost it touches nothing more.
    input->SetRaceInput(1.0f);
    EXPECT_EQ(pilot.step(), AutopilotStatus::lost);
    EXPECT_EQ(input->MyRaceInput, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutopilotThatCannotWin,
    ::testing::Values(
        GivingUp{"TheTimeRunsOut", [](Engine& e, AutopilotSettings&) { GameplayScript::instance(e)->levelTime = 4.0f; },
                 "the level failed \\(the time ran out\\)"},
        GivingUp{"TheBusIsHeldFast",
                 [](Engine& e, AutopilotSettings&) {
                     GameObject* cars = e.find("Cars");
                     for (std::size_t i = 0; i < cars->child_count(); ++i)
                         if (auto* body = cars->child(i)->get_component<Rigidbody>()) body->set_is_kinematic(true);
                 },
                 "stuck at \\([-0-9.]+, [-0-9.]+\\) on the way to point 1 of 11 for 20 s"},
        GivingUp{"TheClockRunsOut", [](Engine&, AutopilotSettings& s) { s.time_limit = 3.0; }, "time out, not won after 3 s"},
        GivingUp{"TheStartButtonIsCovered",
                 [](Engine& e, AutopilotSettings& s) {
                     // A full-screen sheet above every other canvas, as a dialog would lie.
                     GameObject& sheet = e.create_object("Sheet");
                     sheet.add_component<Canvas>().sort_order = 99;
                     auto& rect = sheet.add_component<UIRect>();
                     rect.anchor_min = {0, 0};
                     rect.anchor_max = {1, 1};
                     rect.size_delta = {0, 0};
                     sheet.add_component<Image>();
                     s.briefing_limit = 2.0;
                 },
                 "the level did not start; 'OkButton' could not be tapped in 2 s"},
        GivingUp{"ThereIsNoBus", [](Engine& e, AutopilotSettings&) { e.find_object_of_type<VehicleInput>()->target = {}; },
                 "there is no bus to drive"}),
    [](const auto& info) { return std::string(info.param.name); });

// A player watching in the window restarts the level: the autopilot drives the new one.
TEST_F(ShippedLevel, AutopilotStartsOverWhenTheLevelIsLoadedAgain) {
    load("Level1");
    GameplayScript::instance(e)->levelTime = 2.0f;
    Autopilot pilot(e);
    run(pilot);
    ASSERT_EQ(pilot.status(), AutopilotStatus::lost) << pilot.report();
    load("Level1");
    EXPECT_EQ(pilot.step(), AutopilotStatus::driving) << pilot.report();
    EXPECT_EQ(pilot.report(), "");
    EXPECT_EQ(pilot.level_time(), 70.0f);
    // It taps the objective panel's button itself, after a player's moment of reading.
    for (int i = 0; i < 60 && !GameplayScript::instance(e)->isGameStarted; ++i) {
        e.frame(kFrame);
        pilot.step();
    }
    EXPECT_TRUE(GameplayScript::instance(e)->isGameStarted);
}

}  // namespace
}  // namespace kerb::test
