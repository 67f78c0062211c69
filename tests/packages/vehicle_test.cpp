// The raycast bus: standing, driving, braking, steering, ramps, drift, reset.
#include "engine/mesh.hpp"
#include "vehicle_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {
// Each test gets its own engine with the packages installed, because gtest builds a new fixture
// per test. One step() is one fixed physics step of 0.02 s, so step(50) simulates a second.
struct VehicleFixture : ::testing::Test, VehicleScene {};
constexpr float kG = 9.81f;
}  // namespace

// The bus spawns 0.1 m above the road, so three seconds pass before anything is measured; a
// shorter wait could catch the suspension still moving.
TEST_F(VehicleFixture, BusStandsLevelOnItsFourWheels) {
    road();
    VehicleController& v = bus();
    step(150);
    Rigidbody* rb = v.rigidbody();
    ASSERT_NE(rb, nullptr);
    // The fixture sets no mass, so this pins the value the components give the bus by themselves.
    EXPECT_FLOAT_EQ(rb->mass(), 12000.0f);
    EXPECT_EQ(v.wheel_count(), 4);
    EXPECT_EQ(v.grounded_wheel_count(), 4);
    EXPECT_LT(tilt_of(rb->rotation()), 0.5f);
    // Bullet's vehicle pushes up at the end of each step what gravity takes at the start of
    // the next, so the body reads a small upward velocity while resting; across is still.
    const Vec3 vel = rb->velocity();
    EXPECT_LT(glm::length(Vec2(vel.x, vel.z)), 0.05f);
    // Two heights a second apart show that the body neither sinks nor creeps upwards, which one
    // reading could not.
    const float y = v.object().transform().position().y;
    step(50);
    EXPECT_NEAR(v.object().transform().position().y, y, 0.02f);
    // The suspension carries 12 t a few centimetres above its unloaded length.
    EXPECT_NEAR(v.object().transform().position().y, 0.0f, 0.1f);
}

TEST_F(VehicleFixture, FullThrottleReachesTopSpeedAndHoldsIt) {
    road();
    // Starting 20 m from the road's near end leaves 580 m ahead. Sixteen seconds at the upper
    // limit of 25.5 m/s take at most 408 m, so the bus cannot run off the slab.
    VehicleController& v = bus("Bus", Vec3(0, 0.1f, -280));
    step(50);
    v.set_inputs(0, 1, 0, 0);
    step(50 * 8);
    EXPECT_GT(v.forward_speed(), 20.0f);
    step(50 * 8);
    EXPECT_GT(v.forward_speed(), 23.5f);
    EXPECT_LT(v.forward_speed(), 25.5f);
    EXPECT_LT(tilt_of(v.rigidbody()->rotation()), 2.0f);
    EXPECT_NEAR(v.object().transform().position().x, 0.0f, 0.5f);  // straight on
}

// Two buses run side by side in one world, 20 m apart, and the untouched one is the reference.
// Both start at 35 m/s, well past the 25.5 m/s limit of the test above, so any push from the held
// throttle would show as a speed difference.
TEST_F(VehicleFixture, PastTopSpeedWithTheThrottleHeldItSlowsAsWhenCoasting) {
    road();
    VehicleController& held = bus("Held", Vec3(-10, 0.1f, -280));
    VehicleController& coasting = bus("Coasting", Vec3(10, 0.1f, -280));
    step(50);
    held.set_inputs(0, 1, 0, 0);
    for (VehicleController* v : {&held, &coasting}) v->rigidbody()->set_velocity(kForward * 35.0f);
    step(100);
    EXPECT_LT(held.forward_speed(), 35.0f - 0.3f) << "no push, and the motor's drag slows it";
    EXPECT_NEAR(held.forward_speed(), coasting.forward_speed(), 0.05f);
}

TEST_F(VehicleFixture, HardBrakingFrom20MetresPerSecondStopsWithinTheGripDistance) {
    road();
    VehicleController& v = bus("Bus", Vec3(0, 0.1f, -200));
    step(100);
    Rigidbody& rb = *v.rigidbody();
    // The velocity follows the settled heading, so the tyres have no sideways motion to scrub off
    // and the distance depends on braking alone.
    rb.set_velocity(rb.rotation() * kForward * 20.0f);
    const float start = v.object().transform().position().z;
    v.set_inputs(0, 0, 1, 0);
    int steps = 0;
    // The cap of 500 steps, ten seconds, ends the loop if the brakes never stop the bus; the
    // distance check then reports it.
    while (v.forward_speed() > 0.05f && steps < 500) {
        step();
        ++steps;
    }
    const float distance = v.object().transform().position().z - start;
    // Stopping distance is v² / (2 × grip × g). With a grip of 1, for example, that is 400 /
    // 19.62, or about 20.4 m, and the tolerance below would be 5.1 m either way.
    const float predicted = 20.0f * 20.0f / (2.0f * v.tire_grip * kG);
    EXPECT_NEAR(distance, predicted, 0.25f * predicted) << "stopped after " << steps << " steps";
    EXPECT_LT(tilt_of(rb.rotation()), 3.0f);
    // Held by the brake: it stays stopped.
    step(50);
    EXPECT_LT(std::abs(v.forward_speed()), 0.1f);
}

TEST_F(VehicleFixture, SteeringRightTurnsTowardsPlusX) {
    // The default road is only 80 m wide, so a turning bus gets a square one.
    road(Vec3(0, 0, 0), Vec3(400, 1, 400));
    VehicleController& v = bus();
    step(50);
    v.set_inputs(1, 0.5f, 0, 0);
    step(150);
    EXPECT_GT(v.steer_angle(), 0.0f);
    EXPECT_GT(v.object().transform().position().x, 1.0f);
    EXPECT_GT(yaw_of(v.rigidbody()->rotation()), 10.0f);
    v.set_inputs(-1, 0.5f, 0, 0);
    // Read before the next step, this is still the heading at the end of the right turn. yaw_of
    // wraps at ±180 degrees, so these comparisons hold only while the bus has turned less than
    // half a circle.
    const float yaw = yaw_of(v.rigidbody()->rotation());
    step(150);
    EXPECT_LT(yaw_of(v.rigidbody()->rotation()), yaw);
}

TEST_F(VehicleFixture, NegativeThrottleReversesUpToTheReverseLimit) {
    road();
    VehicleController& v = bus();
    step(50);
    v.set_inputs(0, -1, 0, 0);
    step(50 * 10);
    EXPECT_LT(v.forward_speed(), -5.0f);
    EXPECT_GT(v.forward_speed(), -v.max_reverse_speed - 0.5f);
    EXPECT_LT(v.object().transform().position().z, -20.0f);
}

TEST_F(VehicleFixture, WithoutControlTheInputsAreIgnored) {
    road();
    VehicleController& v = bus();
    v.can_control = false;
    step(50);
    v.set_inputs(1, 1, 0, 0);
    step(100);
    EXPECT_LT(std::abs(v.forward_speed()), 0.1f);
    // set_inputs is not called again: the inputs given while control was off are kept, and take
    // effect once it returns.
    v.can_control = true;
    step(100);
    EXPECT_GT(v.forward_speed(), 2.0f);
}

TEST_F(VehicleFixture, DrivesUpAndOverARampUpright) {
    road();
    GameObject& ramp = engine.create_object("Ramp");
    ramp.transform().set_position(Vec3(0, 0, 0));
    MeshFilter& mf = ramp.add_component<MeshFilter>();
    mf.set_primitive("ramp");
    mf.set_size(Vec3(12, 2.5f, 25));  // a slope of about 6 degrees, then a 2.5 m drop
    ramp.add_component<MeshCollider>();
    VehicleController& v = bus("Bus", Vec3(0, 0.1f, -60));
    step(50);
    v.set_inputs(0, 0.7f, 0, 0);
    float top = 0, worst_tilt = 0;
    for (int i = 0; i < 50 * 12; ++i) {
        step();
        top = std::max(top, v.object().transform().position().y);
        // Over the ramp's crest the bus pitches; it must never roll over or flip.
        const Vec3 right = v.rigidbody()->rotation() * kRight;
        // The height of the right-hand axis measures roll alone, whereas tilt_of would also count
        // the pitch of the slope. The clamp keeps rounding just above 1 from turning asin into
        // NaN.
        worst_tilt = std::max(worst_tilt, glm::degrees(std::asin(std::clamp(std::abs(right.y), 0.0f, 1.0f))));
    }
    EXPECT_GT(top, 1.5f);                                       // it climbed
    // The ramp is 25 m long and centred on z = 0, so it ends at 12.5; 20 is well clear of it.
    EXPECT_GT(v.object().transform().position().z, 20.0f);     // and went over
    EXPECT_LT(worst_tilt, 5.0f);                                // without rolling
    EXPECT_LT(tilt_of(v.rigidbody()->rotation()), 5.0f);       // and landed on its wheels
}

TEST_F(VehicleFixture, TractionControlOffLetsTheRearSlide) {
    // The same hard turn with and without traction control: without it the tail steps out,
    // so the bus turns more sharply and slides sideways.
    float slip[2] = {0, 0};
    for (int tc = 0; tc < 2; ++tc) {
        // A separate scene for each pass gives both runs the same start. Pass 0 has traction
        // control off and pass 1 has it on, which is also the order in slip.
        VehicleScene s;
        s.road(Vec3(0, 0, 0), Vec3(600, 1, 600));
        VehicleController& v = s.bus();
        v.set_traction_control(tc == 1);
        s.step(50);
        v.rigidbody()->set_velocity(kForward * 15.0f);
        v.set_inputs(1, 1, 0, 0);
        float worst = 0;
        for (int i = 0; i < 100; ++i) {
            s.step();
            const Vec3 vel = v.rigidbody()->velocity();
            const Vec3 right = v.rigidbody()->rotation() * kRight;
            // Projecting the velocity on the bus's own right axis leaves only the sideways slide,
            // whatever way it has turned by then.
            worst = std::max(worst, std::abs(glm::dot(vel, right)));
        }
        slip[tc] = worst;
        EXPECT_LT(VehicleScene::tilt_of(v.rigidbody()->rotation()), 10.0f);
    }
    EXPECT_GT(slip[0], slip[1] * 1.3f) << "sideways speed without " << slip[0] << ", with " << slip[1];
}

TEST_F(VehicleFixture, ResetStandsATippedBusUprightHigherWithItsHeading) {
    road();
    // Lying on its side, the 2.5 m wide hull reaches 1.25 m below the origin, so a height of 1.5 m
    // lets it start 0.25 m clear of the road.
    VehicleController& v = bus("Bus", Vec3(3, 1.5f, 4), 30.0f);
    // Roll it onto its side.
    v.object().transform().set_rotation(quat_from_euler(Vec3(0, 30, 0)) * quat_from_euler(Vec3(0, 0, 90)));
    step(150);
    Rigidbody& rb = *v.rigidbody();
    // The test stops here if the bus righted itself, since the reset would then prove nothing.
    ASSERT_GT(tilt_of(rb.rotation()), 60.0f);
    const Vec3 before = v.object().transform().position();
    v.reset_vehicle();
    // No step runs between the reset and these checks, so the new pose and the zero velocities
    // must be in place as soon as the call returns.
    const Vec3 after = v.object().transform().position();
    EXPECT_NEAR(after.y, before.y + 1.6f, 1e-3f);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
    EXPECT_NEAR(yaw_of(rb.rotation()), 30.0f, 0.5f);
    EXPECT_LT(tilt_of(rb.rotation()), 0.01f);
    EXPECT_LT(glm::length(rb.velocity()), 1e-4f);
    EXPECT_LT(glm::length(rb.angular_velocity()), 1e-4f);
    step(150);
    EXPECT_EQ(v.grounded_wheel_count(), 4);
    EXPECT_LT(tilt_of(rb.rotation()), 1.0f);
    EXPECT_NEAR(yaw_of(rb.rotation()), 30.0f, 1.0f);
}

TEST_F(VehicleFixture, FrozenBusHoldsStillAndDrivesOnWhenReleased) {
    road();
    VehicleController& v = bus();
    step(50);
    Rigidbody& rb = *v.rigidbody();
    v.set_inputs(0, 1, 0, 0);
    rb.set_is_kinematic(true);
    const Vec3 held = v.object().transform().position();
    step(50);
    // Exact equality is meant: a kinematic body takes its pose from the transform, which nothing
    // moves here. The throttle set before freezing must still act after the release.
    EXPECT_EQ(v.object().transform().position(), held);
    rb.set_is_kinematic(false);
    step(100);
    EXPECT_GT(v.forward_speed(), 2.0f);
}

TEST_F(VehicleFixture, WheelObjectsFollowTheWheels) {
    road();
    VehicleController& v = bus();
    GameObject& w = engine.create_object("Wheel");
    // The first entry is paired with the front left wheel, as the expected position below shows.
    v.wheel_objects.push_back(ref(&w));
    step(100);
    // Front left: 1.05 m left and 3.6 m ahead of the origin, at the wheel's radius.
    const Vec3 p = w.transform().position();
    EXPECT_NEAR(p.x, -1.05f, 0.01f);
    EXPECT_NEAR(p.z, 3.6f, 0.05f);
    EXPECT_NEAR(p.y, v.wheel_radius, 0.03f);
}
