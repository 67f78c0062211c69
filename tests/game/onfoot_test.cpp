// The driver on foot: the joystick's link through the store, the stride, leaving and boarding
// the bus for each chosen bus number.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "../support/temp_dir.hpp"
#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/on_foot_link.hpp"
#include "game/onfoot/player_sit_in_car.hpp"
#include "game/onfoot/walk_cycle.hpp"
#include "packages/onfoot/third_person_character.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "physics/colliders.hpp"
#include "physics/rigidbody.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Checks the driver on foot from both ends of a link that runs through the preference store. The
// joystick tests feed pointer or key input, run a frame and read the two stored floats back; the
// walker test writes those floats by hand with the stick hidden, so neither end covers for the
// other. The stride tests move a figure by its transform and read its limb angles. The level tests
// call the leaving, boarding and trigger handlers directly and look at what they switched; the
// chosen bus number changes between calls, so the handlers have to read it afresh.
constexpr Vec2 kStickCentre{200, 200};

struct JoystickLink : ::testing::Test {
    Engine e;
    TempDir dir;
    OnFootJoystick* stick = nullptr;

    void SetUp() override {
        install_game(e);
        // The store is backed by a file in the fixture's own temporary directory, so a test can
        // really save and then look at the dirty flag.
        e.prefs().open(dir.path() / "prefs.dat");
        GameObject& canvas = e.create_object("Canvas");
        canvas.add_component<Canvas>();
        GameObject& pad = e.create_object("Joystick", &canvas);
        auto& r = pad.add_component<UIRect>();
        // With both anchors in the (0, 0) corner the anchored position is measured from that
        // corner, so kStickCentre serves for the layout and for the pointer events alike.
        r.anchor_min = r.anchor_max = {0, 0};
        r.anchored_position = kStickCentre;
        r.size_delta = {240, 240};
        pad.add_component<Image>();
        stick = &pad.add_component<OnFootJoystick>();
        // The drag that counts as full deflection: 50 units off the centre read as 0.5, 100 as 1.
        stick->movement_range = 100;
    }
    // Reads the store and not the joystick, so the tests see what the walker would get.
    Vec2 stored() { return {e.prefs().get_float(kJoyStickValX), e.prefs().get_float(kJoyStickValY)}; }
};

// The dirty flag is the measure here: a save clears it, writing equal values must leave it clear,
// and a changed value must set it again.
TEST_F(JoystickLink, WritesTheDragEveryFrameAndSavesNothingWhileItDoesNotChange) {
    e.ui().pointer_down(0, kStickCentre);
    e.ui().pointer_move(0, kStickCentre + Vec2(-50, 0));
    e.frame(kFrame);
    EXPECT_EQ(stored(), Vec2(-0.5f, 0.0f));
    // Asserted, because the loop below proves nothing unless it starts from a store with nothing
    // left to save.
    ASSERT_TRUE(e.prefs().save());
    ASSERT_FALSE(e.prefs().dirty());

    // Held still for a second: the same values written 60 times leave nothing to save.
    for (int i = 0; i < 60; ++i) e.frame(kFrame);
    EXPECT_FALSE(e.prefs().dirty());

    e.ui().pointer_move(0, kStickCentre + Vec2(0, 100));
    e.frame(kFrame);
    EXPECT_EQ(stored(), Vec2(0.0f, 1.0f));
    EXPECT_TRUE(e.prefs().dirty());
}

TEST_F(JoystickLink, KeysSteerItWhileNoPointerHoldsItWithinTheCircle) {
    struct Case {
        float h, v;
        Vec2 expected;
    };
    // Both keys together give (1, 1), of length 1.41; brought back to the circle of radius 1, each
    // axis is the square root of 0.5, about 0.707.
    const float d = std::sqrt(0.5f);
    // The cases run in order on one joystick, so the last one also shows that letting the keys go
    // brings the stored values back from the diagonal to zero.
    for (const Case& c : {Case{0, 1, {0, 1}}, Case{-1, 0, {-1, 0}}, Case{1, 1, {d, d}}, Case{0, 0, {0, 0}}}) {
        e.input().set_axis("Horizontal", c.h);
        e.input().set_axis("Walk", c.v);
        e.frame(kFrame);
        EXPECT_NEAR(stored().x, c.expected.x, 1e-6f) << c.h << "," << c.v;
        EXPECT_NEAR(stored().y, c.expected.y, 1e-6f) << c.h << "," << c.v;
    }
    // A thumb on it wins over the keys.
    e.input().set_axis("Walk", 1);
    // The Walk axis is still at 1 while the pointer drags to the right. A mix of the two would
    // leave something in y; the expected (1, 0) has none of it.
    e.ui().pointer_down(0, kStickCentre);
    e.ui().pointer_move(0, kStickCentre + Vec2(100, 0));
    e.frame(kFrame);
    EXPECT_EQ(stored(), Vec2(1.0f, 0.0f));
}

TEST_F(JoystickLink, AHiddenJoystickLeavesItsLastValuesInTheStore) {
    e.ui().pointer_down(0, kStickCentre);
    e.ui().pointer_move(0, kStickCentre + Vec2(0, 100));
    e.frame(kFrame);
    // The pointer is still down at full deflection when the joystick goes, so the store holds (0,
    // 1) and no later frame writes a zero over it.
    stick->object().set_active(false);
    e.frame(kFrame);
    e.frame(kFrame);
    EXPECT_EQ(stored(), Vec2(0.0f, 1.0f)) << "only the fine post's zeros stop the walker";
}

TEST_F(JoystickLink, TheWalkerMovesAlongTheCameraForwardWithTheStoredAxes) {
    GameObject& ground = e.create_object("Ground");
    // The box is 1 high and centred at -0.5, which puts its top at y = 0, just under the walker's
    // start at 0.05.
    ground.transform().set_position(Vec3(0, -0.5f, 0));
    ground.add_component<BoxCollider>().set_size(Vec3(100, 1, 100));
    // Looking along +x: the stick's up walks the figure along +x.
    GameObject& cam = e.create_object("Camera");
    cam.set_tag("MainCamera");
    cam.add_component<Camera>();
    // A yaw of 90 degrees turns the view to +x; the 20 degrees of downward pitch must not leak
    // into the walking direction.
    cam.transform().set_position_and_rotation(Vec3(-8, 4, 0), quat_from_euler(Vec3(20, 90, 0)));
    GameObject& walker = e.create_object("Walker");
    walker.transform().set_position(Vec3(0, 0.05f, 0));
    walker.add_component<ThirdPersonCharacter>().walk_speed = 3.0f;
    walker.add_component<OnFootControl>();
    // An active joystick writes its own values every frame and would overwrite the ones set by
    // hand below.
    stick->object().set_active(false);  // the store alone drives the walker here

    for (int i = 0; i < 60; ++i) e.frame(kFrame);
    EXPECT_NEAR(walker.transform().position().x, 0.0f, 0.05f) << "both keys at 0: standing";

    e.prefs().set_float(kJoyStickValY, 1.0f);
    for (int i = 0; i < 60; ++i) e.frame(kFrame);
    const Vec3 at = walker.transform().position();
    // One second at 3 m/s covers 3 m at the most; the bound of 2 leaves room for getting up to
    // speed.
    EXPECT_GT(at.x, 2.0f);
    EXPECT_NEAR(at.z, 0.0f, 0.05f);

    e.prefs().set_float(kJoyStickValY, 0.0f);
    // Half a second to come to a halt, then another half in which the figure may drift no more
    // than 2 cm.
    for (int i = 0; i < 30; ++i) e.frame(kFrame);
    const float stopped = walker.transform().position().x;
    for (int i = 0; i < 30; ++i) e.frame(kFrame);
    EXPECT_NEAR(walker.transform().position().x, stopped, 0.02f);
}

TEST(WalkCycle, SwingsTheLimbsOppositeWhileMovingWiderWhenFasterAndRestsWhenStanding) {
    Engine e;
    install_game(e);
    GameObject& figure = e.create_object("Figure");
    GameObject* limbs[4];
    const char* names[] = {"LegL", "LegR", "ArmL", "ArmR"};
    for (int i = 0; i < 4; ++i) limbs[i] = &e.create_object(names[i], &figure);
    WalkCycle& cycle = figure.add_component<WalkCycle>();
    cycle.leftLeg = ref(limbs[0]);
    cycle.rightLeg = ref(limbs[1]);
    cycle.leftArm = ref(limbs[2]);
    cycle.rightArm = ref(limbs[3]);
    // Brings an Euler angle from 0..360 to -180..180, so that opposite limbs compare by sign: 330
    // becomes -30, the mirror of 30.
    auto pitch = [](const GameObject* o) {
        const float x = o->transform().local_euler_angles().x;
        return x > 180.0f ? x - 360.0f : x;
    };
    // The widest swing over a second at `speed` m/s, moved by its transform (no body).
    auto widest = [&](float speed) {
        float most = 0;
        for (int i = 0; i < 60; ++i) {
            figure.transform().translate(Vec3(0, 0, speed * static_cast<float>(kFrame)), false);
            e.frame(kFrame);
            // The swing changes sign within a stride, so the widest one is taken from its absolute
            // value.
            most = std::max(most, std::abs(cycle.swing()));
            EXPECT_NEAR(pitch(limbs[0]), -pitch(limbs[1]), 1e-3f);
            // The left arm goes against the left leg at 0.8 of its angle: a leg at 20 degrees puts
            // the arm at -16.
            EXPECT_NEAR(pitch(limbs[2]), -0.8f * pitch(limbs[0]), 1e-3f);
        }
        return most;
    };
    e.frame(kFrame);
    // The two runs share one figure and follow each other in this order, first the walk and then
    // the run.
    const float walking = widest(1.5f), running = widest(3.5f);
    EXPECT_GT(walking, 5.0f);
    EXPECT_GT(running, walking + 5.0f);
    // However fast the figure moves, the swing stays within the stride angle.
    EXPECT_LE(running, cycle.stride + 1e-3f);
    e.frame(kFrame);
    e.frame(kFrame);
    EXPECT_NEAR(cycle.swing(), 0.0f, 1e-4f) << "standing";
    EXPECT_NEAR(pitch(limbs[0]), 0.0f, 1e-3f);
}

TEST(WalkCycle, AFigureShownAgainElsewhereStandsStill) {
    Engine e;
    install_game(e);
    GameObject& figure = e.create_object("Figure");
    GameObject& leg = e.create_object("LegL", &figure);
    WalkCycle& cycle = figure.add_component<WalkCycle>();
    cycle.leftLeg = ref(&leg);
    e.frame(kFrame);
    figure.set_active(false);
    e.frame(kFrame);
    // The move of about 32 m happens while the figure is hidden. Measured against its old position
    // it would look like an enormous speed in the first frame and throw the leg out.
    figure.transform().set_position({30, 0, -12});
    figure.set_active(true);
    e.frame(kFrame);
    EXPECT_NEAR(cycle.swing(), 0.0f, 1e-4f);
    EXPECT_NEAR(leg.transform().local_euler_angles().x, 0.0f, 1e-3f);
}

// Four buses with their exit points and camera points, a driver, a joystick, the two buttons,
// the follow camera, and the behaviours that switch them.
struct OnFootLevel : ::testing::Test {
    Engine e;
    std::array<GameObject*, 4> buses{};
    std::array<GameObject*, 4> exits{};
    std::array<GameObject*, 4> coms{};
    GameObject *driver = nullptr, *driver_com = nullptr, *joystick = nullptr, *exit_button = nullptr, *enter_button = nullptr;
    FollowCamera* camera = nullptr;
    ExitCarScript* exit = nullptr;
    PlayerSitInCar* sit = nullptr;

    void SetUp() override {
        install_game(e);
        for (std::size_t i = 0; i < 4; ++i) {
            buses[i] = &e.create_object("Bus" + std::to_string(i + 1));
            // The buses stand 10 m apart along x, so each exit point has a place of its own and a
            // driver put at the wrong bus is noticed.
            buses[i]->transform().set_position(Vec3(10.0f * static_cast<float>(i), 0, 0));
            Rigidbody& body = buses[i]->add_component<Rigidbody>();
            // There is no ground in this level; without gravity the buses, and the exit points on
            // them, stay where they are put.
            body.set_use_gravity(false);
            exits[i] = &e.create_object("ExitPoint", buses[i]);
            exits[i]->transform().set_local_position(Vec3(3, 0.1f, 4));
            coms[i] = &e.create_object("CamPoint", buses[i]);
        }
        driver = &e.create_object("Driver");
        // Far from all the exit points, so being placed at one is a visible move.
        driver->transform().set_position(Vec3(-50, 0, -50));
        driver_com = &e.create_object("CamPoint", driver);
        joystick = &e.create_object("Joystick");
        exit_button = &e.create_object("ExitButton");
        enter_button = &e.create_object("EnterButton");
        // The level starts as if driving: figure, joystick and enter button hidden, only the exit
        // button shown.
        for (GameObject* o : {driver, joystick, enter_button}) o->set_active(false);
        GameObject& rig = e.create_object("CameraRig");
        camera = &rig.add_component<FollowCamera>();
        camera->target = ref(buses[0]);

        GameObject& manager = e.create_object("ExitCar");
        exit = &manager.add_component<ExitCarScript>();
        exit->playerPos1 = ref(exits[0]);
        exit->playerPos2 = ref(exits[1]);
        exit->playerPos3 = ref(exits[2]);
        exit->playerPos4 = ref(exits[3]);
        exit->carKinematic1 = ref(buses[0]->get_component<Rigidbody>());
        exit->carKinematic2 = ref(buses[1]->get_component<Rigidbody>());
        exit->carKinematic3 = ref(buses[2]->get_component<Rigidbody>());
        exit->carKinematic4 = ref(buses[3]->get_component<Rigidbody>());
        exit->player = ref(driver);
        exit->playerCom = ref(driver_com);
        exit->joystick = ref(joystick);
        exit->exitCarButton = ref(exit_button);

        // The sensor is a child of the driver and so goes inactive together with the figure.
        GameObject& sensor = e.create_object("SitSensor", driver);
        sit = &sensor.add_component<PlayerSitInCar>();
        sit->carCom1 = ref(coms[0]);
        sit->carCom2 = ref(coms[1]);
        sit->carCom3 = ref(coms[2]);
        sit->carCom4 = ref(coms[3]);
        sit->player = ref(driver);
        sit->enterCarButton = ref(enter_button);
        sit->joystick = ref(joystick);
        sit->exitButton = ref(exit_button);
        e.frame(kFrame);
    }
    // How many of the four buses are held still: 4 is expected after leaving, 0 after boarding.
    int kinematic_count() {
        int n = 0;
        for (GameObject* b : buses) n += b->get_component<Rigidbody>()->is_kinematic() ? 1 : 0;
        return n;
    }
};

TEST_F(OnFootLevel, LeavingAndBoardingFollowTheChosenBusAndIgnoreOtherNumbers) {
    struct Case {
        int chosen;
        int bus;  // 0: no bus of that number
    };
    // Numbers count from 1, so 0 and 5 lie just outside the range on either side.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{0, 0}, Case{5, 0}}) {
        SCOPED_TRACE(c.chosen);
        e.prefs().set_int("SelectedVehicle", c.chosen);
        // The cases share one level. With no bus of the chosen number the driver must stay where
        // the case before left him, for 0 that is the exit point of bus 4.
        const Vec3 before = driver->transform().position();
        // Put back to the driving state, so that the checks on the camera see a change made by
        // this very call.
        camera->target = ref(buses[0]);
        camera->follow_velocity = true;

        exit->ExitCarClicked();
        EXPECT_TRUE(driver->active_self());
        EXPECT_TRUE(joystick->active_self());
        EXPECT_FALSE(exit_button->active_self());
        EXPECT_EQ(camera->target.get(), driver_com);
        EXPECT_FALSE(camera->follow_velocity);
        EXPECT_EQ(kinematic_count(), 4) << "every bus, in use or not";
        const Vec3 placed = driver->transform().position();
        // The bus number is one higher than the array index: bus 2 uses exits[1], at (13, 0.1, 4).
        const Vec3 expected = c.bus ? exits[static_cast<std::size_t>(c.bus - 1)]->transform().position() : before;
        EXPECT_NEAR(glm::length(placed - expected), 0.0f, 1e-4f);

        // Sets the starting point of boarding by itself, so this half does not depend on what
        // leaving did to the camera.
        camera->target = ref(driver_com);
        sit->EnterButtonClicked();
        EXPECT_FALSE(driver->active_self());
        EXPECT_FALSE(joystick->active_self());
        EXPECT_TRUE(exit_button->active_self());
        // All four are released, even when the number matches no bus.
        EXPECT_EQ(kinematic_count(), 0);
        if (c.bus) {
            EXPECT_EQ(camera->target.get(), coms[static_cast<std::size_t>(c.bus - 1)]);
            EXPECT_TRUE(camera->follow_velocity);
        } else {
            EXPECT_EQ(camera->target.get(), driver_com) << "no bus of that number: the camera stays";
        }
    }
}

TEST_F(OnFootLevel, TheEnterButtonShowsForTheDoorStaysForAnyColliderAndGoesWithTheFigure) {
    // Leaving the bus first shows the figure, and with it the sensor whose handlers are called
    // below.
    exit->ExitCarClicked();
    GameObject& door = e.create_object("SitPoint");
    door.set_tag("sitcar");
    BoxCollider& door_box = door.add_component<BoxCollider>();
    GameObject& wall = e.create_object("Wall");
    BoxCollider& wall_box = wall.add_component<BoxCollider>();

    // The trigger handlers are called by hand, so the order of the contacts is fixed and no
    // physics step is involved.
    sit->on_trigger_enter(wall_box);
    EXPECT_FALSE(enter_button->active_self()) << "only the bus's door opens it";
    sit->on_trigger_enter(door_box);
    EXPECT_TRUE(enter_button->active_self());
    sit->on_trigger_exit(wall_box);
    EXPECT_FALSE(enter_button->active_self()) << "any collider leaving hides it";
    sit->on_trigger_stay(wall_box);
    EXPECT_TRUE(enter_button->active_self()) << "any collider staying shows it";

    // The figure hidden (a valet takes over) while the button shows: no exit comes, the
    // button goes with the figure.
    driver->set_active(false);
    // Checked without a frame in between: the button has to go in the same call that hides the
    // figure.
    EXPECT_FALSE(enter_button->active_self());
}

}  // namespace
}  // namespace kerb::test
