// The vehicle input on a real bus: commands to throttle and brake, the keyboard taking over,
// full lock and handbrake after completion, the brake camera and lights, drift, reset; the
// speed published for the speedometer; the level's choice of bus; the bus camera's views.

#include <gtest/gtest.h>

#include <cmath>

#include "bus_fixture.hpp"

namespace kerb::test {
namespace {

using VehicleInputTest = BusTest;

TEST_F(VehicleInputTest, RaceCommandSplitsIntoThrottleAndBrakeBySpeed) {
    start();
    ASSERT_NE(bus(), nullptr);
    const struct {
        float race, speed, throttle, brake;
    } cases[] = {
        {1.0f, 5.0f, 1.0f, 0.0f},     // driving on
        {-1.0f, 5.0f, 0.0f, 1.0f},    // brake while moving forward
        {-1.0f, 0.11f, 0.0f, 1.0f},   // still above the threshold
        {-1.0f, 0.09f, -1.0f, 0.0f},  // slow enough: the same press reverses
        {-1.0f, 0.0f, -1.0f, 0.0f},
        {1.0f, -2.0f, 0.0f, 1.0f},    // forward while rolling back brakes
        {1.0f, -0.09f, 1.0f, 0.0f},
        {0.5f, 0.0f, 0.5f, 0.0f},
        {0.05f, 0.0f, 0.0f, 0.0f},    // below the threshold nothing happens
        {-0.05f, 0.0f, 0.0f, 0.0f},
        {0.0f, 3.0f, 0.0f, 0.0f},
        {3.0f, 0.0f, 1.0f, 0.0f},     // commands are clamped
    };
    Rigidbody* body = bus()->rigidbody();
    for (const auto& c : cases) {
        input->SetRaceInput(c.race);
        body->set_velocity(bus()->transform().forward() * c.speed);
        ASSERT_NEAR(bus()->forward_speed(), c.speed, 1e-4f);
        input->fixed_update();
        EXPECT_FLOAT_EQ(bus()->throttle_input(), c.throttle) << c.race << " at " << c.speed;
        EXPECT_FLOAT_EQ(bus()->brake_input(), c.brake) << c.race << " at " << c.speed;
    }
}

TEST_F(VehicleInputTest, SteeringIsClampedAndTheHandbrakeStaysOff) {
    start();
    for (auto [command, steer] : {std::pair{0.4f, 0.4f}, {-3.0f, -1.0f}, {2.0f, 1.0f}}) {
        input->SetSteerInput(command);
        input->fixed_update();
        EXPECT_FLOAT_EQ(bus()->steer_input(), steer);
        EXPECT_FLOAT_EQ(bus()->handbrake_input(), 0.0f);
    }
}

TEST_F(VehicleInputTest, AfterCompletionFullLeftLockAndHandbrakeWhateverTheControls) {
    start();
    input->SetSteerInput(1.0f);
    input->SetRaceInput(1.0f);
    level->LevelCompleted();
    frames(3);
    EXPECT_FLOAT_EQ(bus()->steer_input(), -1.0f);
    EXPECT_FLOAT_EQ(bus()->handbrake_input(), 1.0f);
    EXPECT_FLOAT_EQ(bus()->throttle_input(), 1.0f);  // the race command itself still goes through
}

TEST_F(VehicleInputTest, KeyboardAxesTakeOverWhileTheyAreNotZero) {
    start();
    input->SetSteerInput(0.5f);
    input->SetRaceInput(0.0f);
    e.input().set_axis("Vertical", 1.0f);
    input->fixed_update();
    EXPECT_FLOAT_EQ(bus()->throttle_input(), 1.0f);
    EXPECT_FLOAT_EQ(bus()->steer_input(), 0.5f);  // steering stays with the on-screen command
    e.input().set_axis("Horizontal", -1.0f);
    input->fixed_update();
    EXPECT_FLOAT_EQ(bus()->steer_input(), -1.0f);
    e.input().set_axis("Vertical", 0.0f);
    e.input().set_axis("Horizontal", 0.0f);
    input->fixed_update();
    EXPECT_FLOAT_EQ(bus()->throttle_input(), 0.0f);
    EXPECT_FLOAT_EQ(bus()->steer_input(), 0.5f);
}

TEST_F(VehicleInputTest, BrakeDrawsTheCameraInAndLightsTheBrakeLights) {
    start();
    GameObject* flare = bus()->object().child("body/BackLightFlare");
    LensFlare* left = flare->get_component<LensFlare>();
    LensFlare* right = flare->child(std::size_t{0})->get_component<LensFlare>();
    FollowCamera* cam = input->cameradistance.get();
    ASSERT_EQ(cam, camera);
    cam->distance = 14;

    input->brakedown();
    EXPECT_FLOAT_EQ(input->MyRaceInput, -1.0f);
    EXPECT_TRUE(input->isbrakecamera);
    EXPECT_TRUE(left->enabled());
    EXPECT_TRUE(right->enabled());
    frames(120);  // 2 s at 0.6 per second
    EXPECT_NEAR(cam->distance, 14.0f - 1.2f, 0.02f);
    frames(600);
    EXPECT_FLOAT_EQ(cam->distance, 9.0f);

    input->brakeup();
    EXPECT_FLOAT_EQ(input->MyRaceInput, 0.0f);
    EXPECT_FALSE(input->isbrakecamera);
    EXPECT_FALSE(left->enabled());
    EXPECT_FALSE(right->enabled());
    frames(60);
    EXPECT_NEAR(cam->distance, 9.6f, 0.02f);
    frames(600);
    EXPECT_FLOAT_EQ(cam->distance, 14.0f);
}

TEST_F(VehicleInputTest, FollowDistanceIsPulledIntoItsBounds) {
    start();
    FollowCamera* cam = input->cameradistance.get();
    cam->distance = 30;  // released: never farther than the maximum
    frames(1);
    EXPECT_FLOAT_EQ(cam->distance, 14.0f);
    input->brakedown();
    cam->distance = 2;  // braking: never closer than the minimum
    frames(1);
    EXPECT_FLOAT_EQ(cam->distance, 9.0f);
    cam->distance = 30;  // braking far out closes in without the jump
    frames(1);
    EXPECT_NEAR(cam->distance, 30.0f - 0.01f, 1e-4f);
}

TEST_F(VehicleInputTest, DriftToggleStartsOffAndSwitchesTractionControl) {
    start();
    GameObject* indicator = e.find("DriftOn");
    EXPECT_EQ(indicator, nullptr);  // hidden
    EXPECT_TRUE(input->isdrift);
    EXPECT_TRUE(bus()->traction_control());
    input->DriftButtonClicked();
    EXPECT_FALSE(input->isdrift);
    EXPECT_FALSE(bus()->traction_control());
    ASSERT_NE(e.find("DriftOn"), nullptr);
    input->DriftButtonClicked();
    EXPECT_TRUE(input->isdrift);
    EXPECT_TRUE(bus()->traction_control());
    EXPECT_EQ(e.find("DriftOn"), nullptr);
}

TEST_F(VehicleInputTest, ResetStandsTheBusUpAtTheNextPhysicsStep) {
    start();
    frames(60);  // settle on the wheels
    Transform& t = bus()->transform();
    const Vec3 before = t.position();
    bus()->rigidbody()->teleport(before, quat_from_euler({0, 30, 90}));  // on its side, heading 30 degrees
    bus()->rigidbody()->set_velocity({3, 0, 2});
    input->ResetCar();
    EXPECT_TRUE(input->pending_reset);
    input->fixed_update();
    EXPECT_FALSE(input->pending_reset);
    EXPECT_NEAR(glm::dot(t.up(), kUp), 1.0f, 1e-3f);
    EXPECT_NEAR(t.euler_angles().y, 30.0f, 0.1f);
    EXPECT_NEAR(t.position().y, before.y + 1.6f, 0.05f);
    EXPECT_NEAR(glm::length(bus()->rigidbody()->velocity()), 0.0f, 1e-3f);

    // The desktop reset key asks for the same.
    e.input().set_key("r", true);
    input->update();
    EXPECT_TRUE(input->pending_reset);
    e.input().set_key("r", false);
}

TEST_F(VehicleInputTest, BusPublishesItsSignedForwardSpeed) {
    start();
    frames(30);
    input->SetRaceInput(1.0f);
    frames(120);
    const float forward = e.prefs().get_float("BusSpeed");
    EXPECT_GT(forward, 1.0f);
    EXPECT_NEAR(forward, bus()->forward_speed(), 0.5f);
    input->SetRaceInput(-1.0f);
    frames(600);
    EXPECT_LT(e.prefs().get_float("BusSpeed"), -0.5f);
}

TEST_F(VehicleInputTest, TheChosenBusIsTheOnlyOneActiveAndDriven) {
    const struct {
        int stored;  // 0: absent
        int driven;  // 0-based
        bool logged;
    } cases[] = {{0, 0, false}, {3, 2, false}, {4, 3, false}, {1, 0, false}, {7, 0, true}, {-2, 0, true}};
    for (const auto& c : cases) {
        e.prefs().delete_all();
        if (c.stored != 0) e.prefs().set_int("SelectedVehicle", c.stored);
        const auto log_from = e.log().size();
        start();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bus_object(i)->active_self(), i == c.driven) << c.stored << " bus " << i;
        ASSERT_NE(bus(), nullptr);
        EXPECT_EQ(&bus()->object(), bus_object(c.driven)) << c.stored;
        EXPECT_EQ(camera->target.get(), bus_object(c.driven)) << c.stored;
        EXPECT_EQ(manager->vehicles.size(), 4u);
        EXPECT_EQ(e.log().size() > log_from, c.logged) << c.stored;
    }
}

TEST_F(VehicleInputTest, CameraButtonStepsBackwardsThroughTheFourViews) {
    start();
    EXPECT_EQ(camera->mode, FollowCamera::kSmoothFollow);
    const int expected[] = {FollowCamera::kFixed, BusCamera::kFront, FollowCamera::kOrbit, FollowCamera::kSmoothFollow,
                            FollowCamera::kFixed};
    for (int mode : expected) {
        camera->CameraButtonClicked();
        EXPECT_EQ(camera->mode, mode);
    }
}

TEST_F(VehicleInputTest, FrontViewSitsOnTheDrivenBusesFrontPoint) {
    e.prefs().set_int("SelectedVehicle", 3);
    start();
    camera->mode = BusCamera::kFront;
    input->SetRaceInput(1.0f);
    frames(90);
    // The scene names the point on the first bus; the third is driven.
    GameObject* point = bus_object(2)->child("FrontView");
    EXPECT_NEAR(glm::length(camera->transform().position() - point->transform().position()), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(camera->transform().forward(), point->transform().forward()), 1.0f, 1e-4f);

    // Without the point the camera takes the bus's own pose.
    camera->targetfrontPOS.reset();
    frames(1);
    EXPECT_NEAR(glm::length(camera->transform().position() - bus_object(2)->transform().position()), 0.0f, 1e-3f);

    // Once the level ends and the target is taken away the camera stays where it is.
    camera->targetfrontPOS = ref(bus_object(0)->child("FrontView"));
    level->LevelCompleted();
    const Vec3 at = camera->transform().position();
    frames(30);
    EXPECT_NEAR(glm::length(camera->transform().position() - at), 0.0f, 1e-4f);
}

TEST_F(VehicleInputTest, TheCameraFollowsAPointOnTheBusAndFramesAWalkerFromItsOwnDistance) {
    e.prefs().set_int("SelectedVehicle", 3);
    start();
    // Back from a walk the camera follows the bus's camera point: the front view still finds
    // the bus's front point.
    GameObject& on_bus = e.create_object("CamPoint", bus_object(2));
    camera->target = ref(&on_bus);
    camera->mode = BusCamera::kFront;
    frames(2);
    const GameObject* point = bus_object(2)->child("FrontView");
    EXPECT_NEAR(glm::length(camera->transform().position() - point->transform().position()), 0.0f, 1e-3f);

    // A walker with framing of its own is seen from its distance and height, and the camera's
    // own settings are the bus's again afterwards.
    const float bus_distance = camera->distance, bus_height = camera->height;
    GameObject& walker = e.create_object("Walker");
    walker.transform().set_position(Vec3(40, 0, 40));
    FollowFraming& framing = walker.add_component<FollowFraming>();
    framing.distance = 4.0f;
    framing.height = 2.0f;
    camera->mode = FollowCamera::kSmoothFollow;
    camera->target = ref(&walker);
    frames(120);
    const Vec3 off = camera->transform().position() - walker.transform().position();
    EXPECT_NEAR(std::hypot(off.x, off.z), 4.0f, 0.05f);
    EXPECT_NEAR(off.y, 2.0f, 0.05f);
    EXPECT_EQ(camera->distance, bus_distance);
    EXPECT_EQ(camera->height, bus_height);
}

}  // namespace
}  // namespace kerb::test
