// The vehicle manager, the input component and the follow camera.
#include "packages/vehicle/follow_camera.hpp"
#include "packages/vehicle/input_component.hpp"
#include "packages/vehicle/vehicle_manager.hpp"
#include "vehicle_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

struct ControlFixture : ::testing::Test, VehicleScene {
    VehicleController* buses[3] = {};
    VehicleManager* manager = nullptr;
    InputComponent* input = nullptr;
    FollowCamera* camera = nullptr;

    void build(int start_vehicle) {
        road();
        for (int i = 0; i < 3; ++i) buses[i] = &bus("Bus" + std::to_string(i + 1), Vec3(6.0f * static_cast<float>(i), 0.1f, 0));
        GameObject& in = engine.create_object("Input");
        input = &in.add_component<InputComponent>();
        input->set_enabled(false);
        GameObject& cam = engine.create_object("Camera");
        camera = &cam.add_component<FollowCamera>();
        GameObject& m = engine.create_object("Manager");
        m.set_active(false);
        manager = &m.add_component<VehicleManager>();
        for (VehicleController* b : buses) manager->vehicles.push_back(ref(b));
        manager->start_vehicle = start_vehicle;
        m.set_active(true);
    }
};

}  // namespace

TEST_F(ControlFixture, SelectingDrivesOneBusAndHidesTheOthers) {
    build(0);
    step();  // start selects the first
    EXPECT_EQ(manager->selected(), buses[0]);
    manager->select_vehicle(2);
    EXPECT_EQ(manager->selected(), buses[2]);
    EXPECT_EQ(manager->selected_index(), 2);
    EXPECT_FALSE(buses[0]->object().active_self());
    EXPECT_FALSE(buses[1]->object().active_self());
    EXPECT_TRUE(buses[2]->object().active_in_hierarchy());
    EXPECT_TRUE(buses[2]->can_control);
    EXPECT_FALSE(buses[0]->can_control);
    EXPECT_EQ(input->target.get(), buses[2]);
    EXPECT_TRUE(input->enabled());
    EXPECT_EQ(camera->target.get(), &buses[2]->object());
    // The hidden buses left the physics world with their objects.
    EXPECT_FALSE(buses[0]->rigidbody()->in_world());

    for (int bad : {-1, 3, 99}) {
        manager->select_vehicle(bad);
        EXPECT_EQ(manager->selected(), buses[2]) << bad;
    }
    manager->disable_all();
    EXPECT_EQ(manager->selected(), nullptr);
    for (VehicleController* b : buses) EXPECT_FALSE(b->object().active_self());
    manager->select_vehicle(1);
    EXPECT_TRUE(buses[1]->object().active_self());
    EXPECT_EQ(input->target.get(), buses[1]);
}

TEST_F(ControlFixture, StartVehicleMinusOneSelectsNothing) {
    build(-1);
    step();
    EXPECT_EQ(manager->selected(), nullptr);
    EXPECT_EQ(input->target.get(), nullptr);
    EXPECT_TRUE(buses[0]->object().active_self());
}

TEST(InputComponentSplit, ThrottleAndBrakeFollowSpeedAndDirection) {
    struct Case {
        float forward, reverse, speed;
        bool continuous;
        float throttle, brake;
    };
    const Case cases[] = {
        {1, 0, 5, true, 1, 0},        // driving on
        {0, 1, 5, true, 0, 1},        // reverse while moving forward brakes
        {0, 1, 0.1f, true, -1, 0},    // at 0.1 m/s or below it reverses
        {0, 1, 0.1f, false, 0, 1},    // unless forward and reverse are not continuous
        {1, 0, -3, true, 0, 1},       // forward while rolling back brakes
        {1, 0, -0.1f, true, 1, 0},    // barely rolling back: drives
        {0.05f, 0, 0, true, 0, 0},    // below the threshold nothing happens
        {0, 0, 8, true, 0, 0},
        {0.5f, 0.5f, 8, true, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        float t = -9, b = -9;
        InputComponent::split_throttle(c.forward, c.reverse, c.speed, c.continuous, t, b);
        EXPECT_FLOAT_EQ(t, c.throttle) << c.forward << " " << c.reverse << " " << c.speed;
        EXPECT_FLOAT_EQ(b, c.brake) << c.forward << " " << c.reverse << " " << c.speed;
    }
}

TEST_F(ControlFixture, KeyboardDrivesTheTargetAndTheResetKeyResetsIt) {
    build(0);
    engine.input().bind_axis("Vertical", {"s"}, {"w"});
    engine.input().bind_axis("Horizontal", {"a"}, {"d"});
    step(20);
    engine.input().set_key("w", true);
    engine.input().set_key("d", true);
    step(2);
    EXPECT_FLOAT_EQ(buses[0]->throttle_input(), 1.0f);
    EXPECT_FLOAT_EQ(buses[0]->steer_input(), 1.0f);
    engine.input().set_key("w", false);
    engine.input().set_key("d", false);
    step();
    EXPECT_FLOAT_EQ(buses[0]->throttle_input(), 0.0f);
    const float y = buses[0]->rigidbody()->position().y;
    engine.input().set_key("r", true);
    engine.frame(0.001);  // a frame with no physics step: the press is kept for the next one
    engine.input().set_key("r", false);
    EXPECT_TRUE(input->pending_reset);
    step();
    EXPECT_FALSE(input->pending_reset);
    EXPECT_GT(buses[0]->rigidbody()->position().y, y + 1.4f);
}

namespace {
struct CameraFixture : ::testing::Test {
    Engine engine;
    GameObject* target = nullptr;
    FollowCamera* cam = nullptr;
    CameraFixture() {
        install_packages(engine);
        target = &engine.create_object("Target");
        cam = &engine.create_object("Camera").add_component<FollowCamera>();
        cam->target = ref(target);
        cam->follow_velocity = false;
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60.0);
    }
    Vec3 cam_pos() const { return cam->transform().position(); }
};
}  // namespace

TEST_F(CameraFixture, SmoothFollowLagsAndAModeChangeResetsIt) {
    frame();
    // First frame: right behind and above the target.
    EXPECT_NEAR(glm::length(cam_pos() - Vec3(0, cam->height, -cam->distance)), 0.0f, 1e-3f);
    // The target turns to face +x: the camera swings round behind it only gradually.
    target->transform().set_rotation(quat_from_euler(Vec3(0, 90, 0)));
    frame();
    const Vec3 behind(-cam->distance, cam->height, 0);
    EXPECT_GT(glm::length(cam_pos() - behind), 5.0f);
    // Through another mode and back: smooth follow starts fresh, right at its point.
    cam->mode = FollowCamera::kFixed;
    frame();
    cam->mode = FollowCamera::kSmoothFollow;
    frame();
    EXPECT_NEAR(glm::length(cam_pos() - behind), 0.0f, 1e-3f);
    // It looks at the target.
    const Vec3 look = cam->transform().forward();
    const Vec3 to_target = glm::normalize(Vec3(0, cam->look_height, 0) - cam_pos());
    EXPECT_GT(glm::dot(look, to_target), 0.9999f);
}

TEST_F(CameraFixture, SmoothFollowSettlesBehindAndCanLookAlongTheVelocity) {
    target->transform().set_rotation(quat_from_euler(Vec3(0, 90, 0)));
    frame(300);
    EXPECT_NEAR(glm::length(cam_pos() - Vec3(-cam->distance, cam->height, 0)), 0.0f, 0.05f);
    // Moving backwards with the velocity followed: the camera goes round to the other side.
    cam->follow_velocity = true;
    for (int i = 0; i < 300; ++i) {
        target->transform().translate(Vec3(0, 0, -0.1f));  // 6 m/s backwards along its heading
        frame();
    }
    const Vec3 off = cam_pos() - target->transform().position();
    EXPECT_GT(off.x, cam->distance * 0.9f);
}

TEST_F(CameraFixture, FixedOrbitAndOtherModes) {
    cam->mode = FollowCamera::kFixed;
    target->transform().set_position(Vec3(5, 0, 5));
    frame();
    EXPECT_NEAR(glm::length(cam_pos() - (Vec3(5, 0, 5) + cam->fixed_offset)), 0.0f, 1e-3f);

    cam->mode = FollowCamera::kOrbit;
    frame(60);
    const Vec3 off = cam_pos() - Vec3(5, 0, 5);
    EXPECT_NEAR(glm::length(Vec2(off.x, off.z)), cam->distance, 1e-3f);
    EXPECT_NEAR(off.y, cam->height, 1e-3f);
    const Vec3 p = cam_pos();
    frame(30);
    EXPECT_GT(glm::length(cam_pos() - p), 0.5f);  // it keeps going round

    // A mode the package does not know is left to derived cameras; so is a missing target.
    cam->mode = 3;
    const Vec3 held = cam_pos();
    frame(10);
    EXPECT_EQ(cam_pos(), held);
    cam->mode = FollowCamera::kSmoothFollow;
    cam->target = nullptr;
    frame(10);
    EXPECT_EQ(cam_pos(), held);
}
