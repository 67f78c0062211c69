// The waypoint path mover: runs, loops, pause and resume, game time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.hpp"
#include "packages/waypoints/path_mover.hpp"
#include "packages/waypoints/waypoint_path.hpp"
#include "packages/waypoints/waypoint_types.hpp"

using namespace kerb;

namespace {
// Binary-exact frame length, so positions after whole seconds are exact too.
constexpr double kStep = 0.125;

// Compares by distance, under 0.001, and prints the actual position on failure. The bound absorbs
// float rounding from corners and diagonals.
MATCHER_P(Near, expected, "") {
    const Vec3 d = arg - expected;
    *result_listener << "at (" << arg.x << ", " << arg.y << ", " << arg.z << ")";
    return glm::length(d) < 1e-3f;
}

// Holds one engine, one road and one walker. make() has to run before seconds(), pos() or yaw()
// are of use, since it creates the objects they work on; tests then change the mover's fields
// between stretches of game time.
struct PathFixture : ::testing::Test {
    Engine engine;
    GameObject* path = nullptr;
    GameObject* walker = nullptr;
    PathMover* mover = nullptr;

    void SetUp() override { register_waypoint_types(engine.registry()); }

    // An L-shaped road by default: 10 m along +x, then 10 m along +z.
    void make(std::vector<Vec3> points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, bool enabled = true) {
        path = &engine.create_object("Road");
        // The points are children of the road, created in walking order; the mover is given only
        // the road. An empty list leaves a road without children.
        for (std::size_t i = 0; i < points.size(); ++i)
            engine.create_object("p" + std::to_string(i), path).transform().set_position(points[i]);
        walker = &engine.create_object("Walker");
        // Kept inactive while it is set up, so the mover first becomes active with its path, speed
        // and enabled flag in place.
        walker->set_active(false);
        mover = &walker->add_component<PathMover>();
        mover->path = ref(path);
        mover->speed = 5;
        mover->set_enabled(enabled);
        walker->set_active(true);
    }
    void seconds(double s) {
        // Turns seconds into whole frames, 1 s being 8 of them. Adding 0.5 rounds to the nearest
        // count, so a quotient just under a whole number loses no frame.
        for (int i = 0; i < static_cast<int>(s / kStep + 0.5); ++i) engine.frame(kStep);
    }
    Vec3 pos() const { return walker->transform().position(); }
    // In degrees: 0 faces +z, 90 faces +x and 180 faces -z.
    float yaw() const { return walker->transform().euler_angles().y; }
};
}  // namespace

TEST_F(PathFixture, OnceMoverFollowsThePointsFacingAlongAndStopsAtTheEnd) {
    make();
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    EXPECT_NEAR(yaw(), 90, 1e-3) << "faces +x along the first leg";
    // Indices count from 0. The walker already stands on point 0, so it heads for point 1 without
    // spending any distance there.
    EXPECT_EQ(mover->target_index(), 1);
    // 3 s at 5 m/s is 15 m: 10 m to the corner and 5 m up the second leg.
    seconds(2);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 5))) << "the distance left at the corner carries on";
    EXPECT_NEAR(yaw(), 0, 1e-3) << "faces +z along the second leg";
    EXPECT_FALSE(mover->finished());
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 10)));
    EXPECT_TRUE(mover->finished());
    // A finished run counts as no motion at all, which is different from a paused one.
    EXPECT_FALSE(mover->has_motion());
    seconds(3);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 10))) << "stays on the last point";
    EXPECT_NEAR(yaw(), 0, 1e-3) << "keeps its last heading";
}

TEST_F(PathFixture, PausedMoverHoldsItsPlaceAndResumesFromIt) {
    make();
    seconds(1);
    mover->pause();
    EXPECT_TRUE(mover->waiting());
    seconds(2);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    mover->pause();  // a second pause changes nothing: one resume undoes both
    mover->resume();
    EXPECT_FALSE(mover->waiting());
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 0))) << "goes on from where it was held, towards the same point";
    // 10 m ends exactly on the corner, and arriving there already moves the target on to the next
    // point.
    EXPECT_EQ(mover->target_index(), 2);
}

TEST_F(PathFixture, PauseAndResumeByOperationName) {
    make();
    seconds(1);
    // Goes through the registered operation names instead of the methods, and must give the same
    // hold and continuation.
    ASSERT_TRUE(engine.call(*mover, "Pause"));
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    ASSERT_TRUE(engine.call(*mover, "Resume"));
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 0)));
}

TEST_F(PathFixture, ResumeWithoutMotionDoesNothing) {
    make();
    seconds(4);
    ASSERT_TRUE(mover->finished());
    // The run has ended, so there is nothing to resume; starting over takes a disable and enable,
    // as a later test shows.
    mover->resume();
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 10)));
    EXPECT_TRUE(mover->finished());
}

TEST_F(PathFixture, StoppedClockHoldsItWhereItIs) {
    make();
    seconds(1);
    // Frames keep running at scale 0, but game time does not advance, so the mover gets no
    // distance to walk.
    engine.clock().set_time_scale(0);
    seconds(2);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    engine.clock().set_time_scale(0.5);
    // 2 s at half scale is 1 s of game time, hence 5 m more.
    seconds(2);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 0))) << "half speed at half time";
}

// A square round of 40 m: its own loop flag or the path's makes it go round.
struct LoopCase {
    const char* name;
    bool mover_loop, path_loop;
};
class LoopingMover : public PathFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopingMover, ComesRoundToTheFirstPointAndGoesOn) {
    make({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
    // Both flags are set after make() has already enabled the mover, so loops() must reflect them
    // without a restart.
    mover->loop = GetParam().mover_loop;
    if (GetParam().path_loop) path->add_component<WaypointPath>().loop = true;
    EXPECT_TRUE(mover->loops());
    seconds(7);  // 35 m: on the closing leg from (0,0,10) back to the start
    EXPECT_THAT(pos(), Near(Vec3(0, 0, 5)));
    EXPECT_NEAR(yaw(), 180, 1e-3) << "faces -z on the closing leg";
    seconds(2);  // 45 m: round the start and 5 m into the second lap
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    EXPECT_FALSE(mover->finished());
    // The index wraps: after point 3 comes point 0, and from there the target is 1 again.
    EXPECT_EQ(mover->target_index(), 1);
}

// Each case sets one flag and leaves the other off, showing that either is enough.
INSTANTIATE_TEST_SUITE_P(Flags, LoopingMover,
                         ::testing::Values(LoopCase{"MoverLoop", true, false}, LoopCase{"PathLoop", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathFixture, RunStartsWhenEnabledFromWhereTheObjectStands) {
    make({{0, 0, 0}, {10, 0, 0}}, /*enabled=*/false);
    // 5 m short of the first point, which is exactly one second of walking.
    walker->transform().set_position({-5, 0, 0});
    seconds(2);
    EXPECT_THAT(pos(), Near(Vec3(-5, 0, 0))) << "a disabled mover waits";
    EXPECT_FALSE(mover->has_motion());
    mover->set_enabled(true);
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(0, 0, 0))) << "walks to the first point, no jump";
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
}

TEST_F(PathFixture, SnapToStartPlacesItOnTheStartPoint) {
    make({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, /*enabled=*/false);
    walker->transform().set_position({-50, 3, 7});
    mover->snap_to_start = true;
    mover->start_index = 1;
    // Enabling does the placing itself; the next checks run before any frame. The old position,
    // height included, is dropped.
    mover->set_enabled(true);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 0))) << "placed at once";
    EXPECT_NEAR(yaw(), 0, 1e-3) << "already facing the next point";
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 5)));
}

TEST_F(PathFixture, DisablingHaltsAndEnablingGoesOnButAFinishedRunStartsAgain) {
    make();
    seconds(1);
    // Disabling in mid-run keeps both the place and the target, so the next enable continues
    // instead of starting over.
    mover->set_enabled(false);
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
    mover->set_enabled(true);
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(10, 0, 0))) << "went on towards the same point";
    seconds(2);
    ASSERT_TRUE(mover->finished());
    mover->set_enabled(false);
    mover->set_enabled(true);
    EXPECT_FALSE(mover->finished());
    seconds(1);
    // Without snap_to_start the new run walks from (10, 0, 10) to (0, 0, 0). 5 m along that
    // diagonal is about 3.54 on each axis, leaving 6.46.
    const float back = 10 - 5 / std::sqrt(2.0f);
    EXPECT_THAT(pos(), Near(Vec3(back, 0, back))) << "a new run heads straight back to the first point";
}

TEST_F(PathFixture, PausedBeforeItsRunItWaitsFromTheStart) {
    make({{0, 0, 0}, {10, 0, 0}}, /*enabled=*/false);
    // Paused while still disabled: the pause has to outlast the enabling that follows.
    mover->pause();
    mover->set_enabled(true);
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(0, 0, 0)));
    mover->resume();
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(5, 0, 0)));
}

TEST_F(PathFixture, FastMoverPassesSeveralPointsInOneFrame) {
    make({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 6}});
    mover->speed = 40;  // 5 m per frame
    seconds(kStep);
    // The first three legs take 1 m each, and the remaining 2 m go along +z from (2, 0, 1).
    EXPECT_THAT(pos(), Near(Vec3(2, 0, 3)));
    EXPECT_EQ(mover->target_index(), 4);
}

TEST_F(PathFixture, UprightFacingIgnoresSlopesUnlessAsked) {
    make({{0, 0, 0}, {10, 10, 0}});
    seconds(0.5);
    EXPECT_NEAR(walker->transform().euler_angles().x, 0, 1e-3) << "upright on a slope";
    EXPECT_NEAR(yaw(), 90, 1e-3);
    // Changed in mid-run, while the leg of about 14.1 m has only 2.5 m behind it, so the facing
    // must be worked out anew as it walks.
    mover->keep_upright = false;
    seconds(0.5);
    const Vec3 f = walker->transform().forward();
    // The leg rises as much as it runs, so a unit vector along it has about 0.707 in both x and y.
    EXPECT_NEAR(f.x, std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(f.y, std::sqrt(0.5f), 1e-3) << "pitched up the slope";
}

TEST_F(PathFixture, MoverWithoutPointsStandsAndSaysSoOnce) {
    make({});
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(0, 0, 0)));
    std::size_t said = 0;
    // Adds 1 for each line equal to the whole message. 8 frames have passed, so a warning given
    // every frame would count more than once.
    for (auto& line : engine.log().lines()) said += line == "PathMover on 'Walker' has no path points";
    EXPECT_EQ(said, 1u);
    // No road at all must be borne as well as a road without points.
    mover->path.reset();
    seconds(1);
    EXPECT_THAT(pos(), Near(Vec3(0, 0, 0)));
}

TEST_F(PathFixture, RegisteredFieldsAndOperations) {
    const TypeInfo* t = engine.registry().find("PathMover");
    ASSERT_NE(t, nullptr);
    // These are the registered names, looked up as text; they differ from the C++ members, as
    // keepUpright does from keep_upright.
    for (const char* f : {"path", "speed", "loop", "facePath", "keepUpright", "startIndex", "snapToStart", "enabled"})
        EXPECT_NE(t->field(f), nullptr) << f;
    for (const char* op : {"Pause", "Resume", "Restart"}) EXPECT_NE(t->op(op), nullptr) << op;
    ASSERT_NE(engine.registry().find("WaypointPath"), nullptr);
    EXPECT_NE(engine.registry().find("WaypointPath")->field("loop"), nullptr);
}
