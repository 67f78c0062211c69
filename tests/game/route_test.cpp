// The route's behaviours where a scenario cannot see closely enough: the rewind pose by pose,
// the time-trial clock's text, the marker over the chosen bus and the HUD arrow's bearing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bus_fixture.hpp"
#include "game/route/checkpoint_arrow.hpp"
#include "game/route/route_extras.hpp"
#include "game/route/time_lord.hpp"
#include "game/route/time_trial_script.hpp"
#include "../support/frame.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

void expect_near(const Vec3& a, const Vec3& b, float within, const std::string& what) {
    EXPECT_LT(glm::length(a - b), within) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                          << b.y << ", " << b.z << ")";
}

// The yaw of the bus, degrees, 0..360.
float yaw_of(const GameObject& o) { return o.transform().euler_angles().y; }

float angle_between(float a, float b) {
    float d = std::fmod(std::abs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

// The bus level with a marker ("Marker") carrying CarPointerScript at a pose of its own.
void add_marker_scene(Engine& e, Vec3 position, Vec3 euler) {
    e.register_scene("Marker", [position, euler](Engine& en, Scene& s, std::string& err) {
        if (!build_bus_level(en, s, err)) return false;
        GameObject& marker = en.create_object("Marker");
        marker.transform().set_position(position);
        marker.transform().set_euler_angles(euler);
        marker.add_component<CarPointerScript>();
        return true;
    });
}

}  // namespace

TEST(TimeTrialClock, ShowsWholeMinutesAndTwoDigitSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {125.7f, "2 : 05"}, {59.9f, "0 : 59"}, {600.0f, "10 : 00"}, {9.5f, "0 : 09"}, {60.5f, "1 : 00"},
        {10.0f, "0 : 10"},  {0.4f, "0 : 00"},  {-0.3f, "0 : 00"},   {3599.9f, "59 : 59"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeTrialScript::ToMinuteSeconds(c.seconds), c.text) << c.seconds;
    // Values no clock reaches still give a text, not undefined behaviour.
    EXPECT_FALSE(TimeTrialScript::ToMinuteSeconds(std::nanf("")).empty());
    EXPECT_FALSE(TimeTrialScript::ToMinuteSeconds(1e30f).empty());
}

// The bus level with a rewind aimed at the driven bus.
class Rewind : public BusTest {
protected:
    TimeLord* lord = nullptr;

    void begin() {
        e.register_scene("Rewind", [](Engine& en, Scene& s, std::string& err) {
            if (!build_bus_level(en, s, err)) return false;
            en.create_object("TimeLord").add_component<TimeLord>();
            return true;
        });
        ASSERT_TRUE(e.load_scene_now("Rewind"));
        e.frame(kFrame);
        level = e.find_object_of_type<GameplayScript>();
        input = e.find_object_of_type<VehicleInput>();
        lord = e.find_object_of_type<TimeLord>();
        // The scene names the first bus, as the levels do.
        lord->target = ref(e.find("Cars")->child(std::size_t{0}));
        level->ObjectiveOkButton();
    }
    GameObject& bus_go() { return *lord->recorded_object(); }
    bool frozen() { return bus_go().get_component<Rigidbody>()->is_kinematic(); }
    // Drives in a curve for `n` frames, remembering the pose each frame recorded.
    void drive(int n, std::vector<Vec3>& positions, std::vector<Vec3>& angles) {
        input->SetRaceInput(1.0f);
        input->SetSteerInput(0.6f);
        for (int i = 0; i < n; ++i) {
            e.frame(kFrame);
            positions.push_back(lord->getTargetsMovements().back());
            angles.push_back(lord->getTargetsrotation().back());
        }
        input->SetRaceInput(0.0f);
        input->SetSteerInput(0.0f);
    }
    // Runs the rewind to its end, returning the pose shown on each frame.
    std::vector<std::pair<Vec3, Vec3>> play_rewind() {
        std::vector<std::pair<Vec3, Vec3>> shown;
        lord->startReverse();
        for (int guard = 0; lord->rewinding() && guard < 10000; ++guard) {
            shown.emplace_back(bus_go().transform().position(), bus_go().transform().euler_angles());
            e.frame(kFrame);
        }
        return shown;
    }
};

TEST_F(Rewind, ShowsEveryThirdPoseNewestFirstAndLetsTheBusGo) {
    begin();
    std::vector<Vec3> poses, angles;
    for (int i = 0; i < 10; ++i) {
        poses.emplace_back(2.0f + static_cast<float>(i), 0.2f, 10.0f * static_cast<float>(i));
        angles.emplace_back(0.0f, 9.0f * static_cast<float>(i), 0.0f);
    }
    lord->set_targetMovements(poses);
    lord->set_targetrotation(angles);
    lord->startReverse();
    ASSERT_TRUE(frozen());
    EXPECT_FALSE(lord->recordMoment);
    // Newest first: recorded poses 9, 6, 3 and 0 (0, 3, 6, 9 counted from the newest), one a frame.
    for (int shown : {9, 6, 3, 0}) {
        SCOPED_TRACE(shown);
        expect_near(bus_go().transform().position(), poses[static_cast<std::size_t>(shown)], 1e-3f, "position");
        EXPECT_LT(angle_between(yaw_of(bus_go()), angles[static_cast<std::size_t>(shown)].y), 0.01f);
        EXPECT_TRUE(frozen());
        e.frame(kFrame);
    }
    // Four frames and it is over: free, the positions emptied, recording from the next frame.
    EXPECT_FALSE(lord->rewinding());
    EXPECT_FALSE(frozen());
    EXPECT_TRUE(lord->recordMoment);
    EXPECT_TRUE(lord->getTargetsMovements().empty());
    e.frame(kFrame);
    EXPECT_EQ(lord->getTargetsMovements().size(), 1u);
    EXPECT_EQ(lord->getTargetsrotation().size(), 1u);
}

TEST_F(Rewind, AnEmptyRecordFreezesAndFreesAtOnceWithoutMovingTheBus) {
    begin();
    frames(30);
    const Vec3 before = bus_go().transform().position();
    lord->ClearTargetMovements();
    lord->startReverse();
    EXPECT_FALSE(lord->rewinding());
    EXPECT_FALSE(frozen());
    EXPECT_TRUE(lord->recordMoment);
    expect_near(bus_go().transform().position(), before, 1e-4f, "the bus stays");
}

TEST_F(Rewind, PairsEachPositionWithTheRotationOfItsFrameAcrossCheckpointsAndRewinds) {
    begin();
    std::vector<Vec3> positions, angles;
    drive(50, positions, angles);
    // A checkpoint: the positions go, and the rotations that could only pair with them.
    lord->ClearTargetMovements();
    EXPECT_TRUE(lord->getTargetsrotation().empty());
    positions.clear();
    angles.clear();
    drive(40, positions, angles);
    auto check = [&](const std::vector<std::pair<Vec3, Vec3>>& shown, const char* which) {
        SCOPED_TRACE(which);
        ASSERT_EQ(shown.size(), (positions.size() + 2) / 3);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::size_t recorded = positions.size() - 1 - 3 * k;
            expect_near(shown[k].first, positions[recorded], 1e-3f, "position");
            EXPECT_LT(angle_between(shown[k].second.y, angles[recorded].y), 0.05f) << "pose " << k;
        }
    };
    check(play_rewind(), "first rewind");
    // Recording again behind the first rewind's records, then a second rewind.
    positions.clear();
    angles.clear();
    e.frame(kFrame);  // the frame the rewind ended in records nothing; this one does
    positions.push_back(lord->getTargetsMovements().back());
    angles.push_back(lord->getTargetsrotation().back());
    drive(35, positions, angles);
    EXPECT_EQ(lord->getTargetsrotation().size(), lord->getTargetsMovements().size());
    check(play_rewind(), "second rewind");
}

TEST_F(Rewind, WithTheRotationsEmptiedItStillWindsThePositionsBack) {
    begin();
    std::vector<Vec3> positions, angles;
    drive(30, positions, angles);
    lord->ClearTargetrotation();
    drive(12, positions, angles);
    // Only the last 12 poses have a rotation to pair with; the older ones move the bus alone.
    const std::vector<Vec3> record = lord->getTargetsMovements();
    ASSERT_EQ(record.size(), 43u);
    ASSERT_EQ(lord->getTargetsrotation().size(), 12u);
    const auto shown = play_rewind();
    ASSERT_EQ(shown.size(), 15u);
    expect_near(shown.back().first, record.front(), 1e-3f, "pose 42 from the newest, the oldest");
    EXPECT_FALSE(frozen());
}

TEST_F(Rewind, PosesRecordedWhilePausedReplayAsAStandstill) {
    begin();
    std::vector<Vec3> positions, angles;
    drive(20, positions, angles);
    e.clock().set_time_scale(0.0);
    frames(30);
    EXPECT_EQ(lord->getTargetsMovements().size(), 51u);  // the first frame's pose, 20 driven, 30 paused
    // The rewind waits on displayed frames, so it plays with the clock stopped too.
    const auto shown = play_rewind();
    ASSERT_EQ(shown.size(), 17u);
    // Ten frames of the thirty paused ones, and the last driven pose (where it stood) after them.
    for (std::size_t k = 1; k <= 10; ++k) expect_near(shown[k].first, shown[0].first, 1e-4f, "paused poses stand still");
    EXPECT_GT(glm::length(shown[11].first - shown[0].first), 0.01f);
}

TEST_F(Rewind, ASecondRequestDuringARewindIsIgnored) {
    begin();
    std::vector<Vec3> positions, angles;
    drive(180, positions, angles);
    const std::vector<Vec3> record = lord->getTargetsMovements();
    lord->startReverse();
    e.frame(kFrame);
    e.frame(kFrame);
    lord->startReverse();
    for (int guard = 0; lord->rewinding() && guard < 200; ++guard) e.frame(kFrame);
    // It ends where one rewind ends, at the oldest pose whose place from the newest divides
    // by 3; records reversed again under the playback would have taken it back to the newest.
    const std::size_t n = record.size();
    const std::size_t last_from_newest = (n - 1) / 3 * 3;
    expect_near(bus_go().transform().position(), record[n - 1 - last_from_newest], 1e-3f, "end of the rewind");
    EXPECT_GT(glm::length(record.back() - record[n - 1 - last_from_newest]), 5.0f);
    EXPECT_FALSE(frozen());
}

TEST_F(Rewind, FollowsTheDrivenBusWhenTheSceneNamesAnother) {
    e.prefs().set_int("SelectedVehicle", 2);
    begin();
    std::vector<Vec3> positions, angles;
    drive(10, positions, angles);
    EXPECT_EQ(lord->recorded_object(), e.find("Cars")->child(std::size_t{1}));
    expect_near(positions.back(), e.find("Cars")->child(std::size_t{1})->transform().position(), 1e-4f, "the chosen bus is recorded");
}

TEST_F(BusTest, TheMarkerFollowsTheChosenBusAtItsOwnHeight) {
    e.prefs().set_int("SelectedVehicle", 3);
    add_marker_scene(e, {0, 9, 0}, {20, 0, 0});
    ASSERT_TRUE(e.load_scene_now("Marker"));
    e.frame(kFrame);
    level = e.find_object_of_type<GameplayScript>();
    input = e.find_object_of_type<VehicleInput>();
    level->ObjectiveOkButton();
    input->SetRaceInput(1.0f);
    input->SetSteerInput(0.8f);
    frames(240);
    GameObject& marker = *e.find("Marker");
    GameObject& bus3 = *bus_object(2);
    ASSERT_EQ(marker.get_component<CarPointerScript>()->selected_car(), &bus3);
    const Vec3 m = marker.transform().position(), b = bus3.transform().position();
    EXPECT_NEAR(m.x, b.x, 0.5f);  // the marker moved in update; physics moved the bus since
    EXPECT_NEAR(m.z, b.z, 0.5f);
    EXPECT_FLOAT_EQ(m.y, 9.0f);
    EXPECT_GT(std::abs(b.x), 1.0f);  // the bus has turned away from where it started
    const Vec3 angles = marker.transform().euler_angles();
    EXPECT_LT(angle_between(angles.x, 20.0f), 0.1f);
    EXPECT_LT(angle_between(angles.z, 90.0f), 0.1f);
    EXPECT_LT(angle_between(angles.y, yaw_of(bus3)), 3.0f);
}

TEST_F(BusTest, AMarkerForABusTheLevelLacksStaysPut) {
    e.prefs().set_int("SelectedVehicle", 7);
    add_marker_scene(e, {5, 9, 5}, {0, 0, 0});
    ASSERT_TRUE(e.load_scene_now("Marker"));
    frames(5);
    expect_near(e.find("Marker")->transform().position(), {5, 9, 5}, 1e-5f, "marker");
}

TEST(CheckpointArrowTest, PointsUpTheScreenForAheadAndTurnsWithTheBearing) {
    Engine e;
    install_game(e);
    e.register_scene("Arrow", [](Engine& en, Scene&, std::string&) {
        GameObject& cam = en.create_object("Camera");
        cam.set_tag("MainCamera");
        cam.transform().set_position({10, 5, 10});
        cam.transform().set_euler_angles({10, 90, 0});  // looking along +x, tipped down a little
        GameObject& points = en.create_object("checkpoints");
        en.create_object("Checkpoint", &points);
        GameObject& hud = en.create_object("Pointer");
        GameObject& arrow = en.create_object("Arrow", &hud);
        arrow.set_active(false);
        hud.add_component<CheckpointArrow>().arrow = ref(&arrow);
        return true;
    });
    ASSERT_TRUE(e.load_scene_now("Arrow"));
    GameObject& checkpoint = *e.find("checkpoints")->child(std::size_t{0});
    GameObject& arrow = *e.find("Pointer")->child(std::size_t{0});
    const auto& pointer = *e.find("Pointer")->get_component<CheckpointArrow>();
    struct Case {
        Vec3 at;
        float bearing;  // degrees to the right of the view
    };
    // The camera at (10, 10) looks along +x: +x ahead, -z to its right (x right, z forward).
    const Case cases[] = {{{60, 0, 10}, 0}, {{10, 3, -40}, 90}, {{10, 0, 60}, -90}, {{-40, 0, 10}, 180}, {{20, 0, 0}, 45}};
    for (const Case& c : cases) {
        checkpoint.transform().set_position(c.at);
        e.frame(kFrame);
        SCOPED_TRACE(c.bearing);
        ASSERT_TRUE(arrow.active_self());
        EXPECT_LT(angle_between(pointer.bearing, c.bearing), 0.01f);
        // The picture points right at rotation 0: ahead is a quarter turn anticlockwise.
        const Vec3 tip = arrow.transform().local_rotation() * Vec3(1, 0, 0);
        EXPECT_LT(angle_between(glm::degrees(std::atan2(tip.y, tip.x)), 90.0f - c.bearing), 0.01f);
    }
    checkpoint.set_active(false);
    e.frame(kFrame);
    EXPECT_FALSE(arrow.active_self());
    checkpoint.set_active(true);
    checkpoint.set_parent(nullptr);
    e.frame(kFrame);
    EXPECT_FALSE(arrow.active_self()) << "a checkpoint no longer on the route is no target";
}

TEST_F(BusTest, ACameraZoneBelowTheBusKeepsTheCameraAboveTheGround) {
    start();
    input->SetRaceInput(1.0f);
    frames(60);
    camera->height = -5.0f;  // as a CameraAngleScript zone sets it
    float lowest = 1e9f;
    for (int i = 0; i < 180; ++i) {
        e.frame(kFrame);
        lowest = std::min(lowest, camera->transform().position().y);
    }
    // The ground's top is at 0: the camera settles on the clearance above it, looking up at the bus.
    EXPECT_NEAR(lowest, BusCamera::kGroundClearance, 0.05f);
    const Vec3 look = camera->transform().forward();
    EXPECT_GT(look.y, 0.0f);
    // At the usual height nothing changes: the camera eases back up to it.
    camera->height = 4.5f;
    frames(240);
    EXPECT_NEAR(camera->transform().position().y - bus()->transform().position().y, 4.5f, 0.3f);
}
