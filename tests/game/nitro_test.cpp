// Nitro on a real bus: the gauge that drains while the button is held and refills while it is
// not, the boost force and where it stops, the camera's widening and return, the clock
// standing still in the briefing and the pause, and the level controller's two handlers.

#include <gtest/gtest.h>

#include <string>

#include "bus_fixture.hpp"
#include "engine/camera.hpp"
#include "game/vehicle/nitro_sound.hpp"
#include "game/vehicle/vehicle_nitro.hpp"

namespace kerb::test {
namespace {

/// The bus level with nitro on every bus (two afterburners each, as the bus prefab has them),
/// its gauge on a display image, a main camera on the camera rig and the nitro sound on the
/// level controller.
class NitroTest : public BusTest {
protected:
    Image* gauge = nullptr;
    Camera* cam = nullptr;
    AudioSource* sound = nullptr;

    void start_with_nitro(bool confirm = true, bool afterburners_shown = true) {
        ASSERT_TRUE(e.load_scene_now("Bus"));
        // The buses are still asleep: they wake when the vehicle manager starts.
        gauge = &e.create_object("NitroGauge").add_component<Image>();
        for (std::size_t i = 0; i < 4; ++i) {
            GameObject* bus = e.find("Cars")->child(i);
            VehicleNitro& nitro = bus->add_component<VehicleNitro>();
            nitro.startLook = 60.0f;
            nitro.EndLook = 75.0f;
            nitro.nitrobar = ref(gauge);
            for (const char* name : {"Afterburner1", "Afterburner2"}) e.create_object(name, bus).set_active(afterburners_shown);
        }
        GameObject* rig = e.find("CameraRig");
        rig->set_tag("MainCamera");
        cam = &rig->add_component<Camera>();
        GameObject* manager = e.find("LevelManager");
        sound = &manager->add_component<AudioSource>();
        sound->clip = e.audio().clip(kNitroClip);
        sound->loop = true;
        manager->get_component<GameplayScript>()->nitrobuttonsound = ref(sound);
        start_without_loading(confirm);
    }

    void start_without_loading(bool confirm) {
        // The bus wakes in the first frame and starts in the second.
        e.frame(1.0 / 60.0);
        e.frame(1.0 / 60.0);
        level = e.find_object_of_type<GameplayScript>();
        input = e.find_object_of_type<VehicleInput>();
        camera = e.find_object_of_type<BusCamera>();
        if (confirm) level->ObjectiveOkButton();
    }

    VehicleNitro* nitro() { return bus()->object().get_component<VehicleNitro>(); }
    bool clicked() { return VehicleNitro::NitroClicked(e); }
    bool burning() {
        GameObject& b = bus()->object();
        const bool one = b.child("Afterburner1")->active_self(), two = b.child("Afterburner2")->active_self();
        EXPECT_EQ(one, two) << "the two afterburners go together";
        return one;
    }
    Rigidbody* body() { return bus()->rigidbody(); }
    float speed() { return glm::length(body()->velocity()); }
    float forward() { return bus()->forward_speed(); }
    /// Frames of one physics step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) e.frame(0.02);
    }
    /// Takes the motor out: the boost is then all that pushes (against the motor's coasting drag).
    void motor_off() { bus()->can_control = false; }
};

TEST_F(NitroTest, AfterburnersStartOutAndTheBoostReleased) {
    VehicleNitro::set_NitroClicked(e, true);  // left over from a level before
    start_with_nitro();
    ASSERT_NE(nitro(), nullptr);
    EXPECT_FALSE(clicked());
    EXPECT_FALSE(burning());
    EXPECT_EQ(nitro()->m_rigidbody.get(), body());
    // Each bus's nitro found the afterburners of the bus in play, the only ones awake.
    EXPECT_EQ(nitro()->Car1AfterBurner1.get(), bus()->object().child("Afterburner1"));
    EXPECT_EQ(nitro()->Car1AfterBurner2.get(), bus()->object().child("Afterburner2"));
}

TEST_F(NitroTest, HiddenAfterburnersOfTheBusItselfAreFoundToo) {
    start_with_nitro(true, false);
    EXPECT_EQ(nitro()->Car1AfterBurner1.get(), bus()->object().child("Afterburner1"));
    EXPECT_EQ(nitro()->Car1AfterBurner2.get(), bus()->object().child("Afterburner2"));
    level->NitroButtonClickedDown();
    EXPECT_TRUE(burning());
}

TEST_F(NitroTest, HandlersDriveTheRaceInputTheBoostAndTheSound) {
    start_with_nitro();
    level->NitroButtonClickedDown();
    EXPECT_FLOAT_EQ(input->MyRaceInput, 1.0f);
    EXPECT_TRUE(clicked());
    EXPECT_TRUE(burning());
    EXPECT_TRUE(sound->is_playing());
    frames(30);
    EXPECT_TRUE(sound->is_playing()) << "the sound loops while the button is held";
    level->NitroButtonClickedUp();
    EXPECT_FLOAT_EQ(input->MyRaceInput, 0.0f);
    EXPECT_FALSE(clicked());
    EXPECT_FALSE(burning());
    EXPECT_FALSE(sound->is_playing());
}

TEST_F(NitroTest, HandlersWithoutNitroOrSoundStillSetTheRaceInput) {
    start();  // the plain bus level: no nitro on the buses, no sound
    level->NitroButtonClickedDown();
    EXPECT_FLOAT_EQ(input->MyRaceInput, 1.0f);
    frames(2);
    level->NitroButtonClickedUp();
    EXPECT_FLOAT_EQ(input->MyRaceInput, 0.0f);
}

TEST_F(NitroTest, HeldFromFullTheGaugeEndsTheBoostAfterAboutThreeAndAThirdSeconds) {
    start_with_nitro();
    ASSERT_FLOAT_EQ(gauge->fill_amount(), 1.0f);
    level->NitroButtonClickedDown();
    frames(60);
    EXPECT_NEAR(gauge->fill_amount(), 0.7f, 1e-3f);
    frames(135);  // 3.25 s
    EXPECT_TRUE(clicked());
    EXPECT_TRUE(burning());
    frames(10);  // 3.42 s: empty, and the boost ended in the frame after
    EXPECT_FALSE(clicked());
    EXPECT_FALSE(burning());
    EXPECT_FALSE(nitro()->isNitro);
    // Still held: the race input and the sound stay until the button is let go, and the gauge
    // already refills.
    EXPECT_FLOAT_EQ(input->MyRaceInput, 1.0f);
    EXPECT_TRUE(sound->is_playing());
    const float refilled = gauge->fill_amount();
    EXPECT_GT(refilled, 0.0f);
    frames(60);
    EXPECT_NEAR(gauge->fill_amount() - refilled, 0.08f, 1e-3f);
}

TEST_F(NitroTest, PressedAgainAtOnceGivesOnlyTheFuelRefilledInBetween) {
    start_with_nitro();
    gauge->set_fill_amount(0.0f);
    frames(60);  // one second of refill
    EXPECT_NEAR(gauge->fill_amount(), 0.08f, 1e-3f);
    level->NitroButtonClickedDown();
    frames(12);  // 0.2 s of the 0.27 s it holds
    EXPECT_TRUE(clicked());
    frames(10);
    EXPECT_FALSE(clicked());
    EXPECT_FALSE(burning());
}

TEST_F(NitroTest, AnEmptyGaugeLightsTheAfterburnersForOneFrameAtMost) {
    start_with_nitro();
    motor_off();
    steps(25);  // settled on its wheels
    gauge->set_fill_amount(0.0f);
    level->NitroButtonClickedDown();
    frames(1);
    EXPECT_FALSE(clicked());
    EXPECT_FALSE(burning());
    frames(30);
    // At most the one physics step of that frame pushed.
    EXPECT_LT(forward(), 10.0f * 0.02f + 1e-3f);
    EXPECT_FALSE(nitro()->isNitro);
}

TEST_F(NitroTest, BoostPushesOnlyBelowMaxVelocity) {
    start_with_nitro();
    motor_off();
    const struct {
        const char* what;
        float from, max_velocity;
        float low, high;  // speed after half a second, m/s
    } cases[] = {
        // 10 m/s^2 against the coasting drag of about 0.2 m/s^2.
        {"from standstill", 0.0f, 50.0f, 4.7f, 5.0f},
        {"above the limit: coasting only", 55.0f, 50.0f, 54.7f, 55.0f},
        // Pushed up to the limit and no further than one step's push beyond it.
        {"up to the limit", 48.0f, 50.0f, 50.0f, 50.0f + 10.0f * 0.02f},
        {"a lower limit of the scene's", 10.0f, 12.0f, 12.0f, 12.0f + 10.0f * 0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nitro()->maxVelocity = c.max_velocity;
        body()->teleport(Vec3(2.25f, 0.2f, -150.0f), Quat(1, 0, 0, 0));
        body()->set_velocity(kForward * c.from);
        steps(25);  // settle on the ground
        body()->set_velocity(kForward * c.from);
        gauge->set_fill_amount(1.0f);
        level->NitroButtonClickedDown();
        steps(25);
        EXPECT_GE(speed(), c.low);
        EXPECT_LE(speed(), c.high);
        EXPECT_TRUE(burning()) << "the afterburners burn either way";
        level->NitroButtonClickedUp();
    }
}

TEST_F(NitroTest, BoostAddsItsAccelerationToTheMotorsAndCarriesItPastItsTopSpeed) {
    start_with_nitro();
    const Vec3 from(2.25f, 0.2f, -150.0f);
    auto run = [&](bool boost) {
        body()->teleport(from, Quat(1, 0, 0, 0));
        body()->set_velocity(Vec3(0.0f));
        steps(25);
        gauge->set_fill_amount(1.0f);
        if (boost)
            level->NitroButtonClickedDown();
        else
            input->SetRaceInput(1.0f);
        steps(50);
        const float v = bus()->forward_speed();
        if (boost)
            level->NitroButtonClickedUp();
        else
            input->SetRaceInput(0.0f);
        return v;
    };
    const float motor = run(false);
    const float boosted = run(true);
    EXPECT_GT(motor, 2.0f);
    EXPECT_NEAR(boosted - motor, 10.0f, 0.6f) << "one second of boost adds about 10 m/s";

    // Past the motor's top speed only the boost pushes.
    ASSERT_LT(bus()->max_speed, 30.0f);
    body()->teleport(from, Quat(1, 0, 0, 0));
    body()->set_velocity(kForward * 30.0f);
    steps(25);
    body()->set_velocity(kForward * 30.0f);
    level->NitroButtonClickedDown();
    steps(50);
    EXPECT_NEAR(bus()->forward_speed(), 40.0f, 0.6f);
}

TEST_F(NitroTest, CameraWidensAtFortyAndReturnsAtSixtyDegreesASecond) {
    start_with_nitro();
    motor_off();
    const struct {
        const char* what;
        float fov;
        bool held;
        VehicleNitro::Mode mode;
        int steps;
        float expected;
    } cases[] = {
        {"widening", 60.0f, true, VehicleNitro::Mode::Acceleration, 10, 68.0f},
        {"held at the widest", 60.0f, true, VehicleNitro::Mode::Acceleration, 30, 75.0f},
        {"widening from where it is", 70.0f, true, VehicleNitro::Mode::Acceleration, 5, 74.0f},
        {"already wider: left alone", 80.0f, true, VehicleNitro::Mode::Acceleration, 5, 80.0f},
        {"returning", 75.0f, false, VehicleNitro::Mode::Acceleration, 5, 69.0f},
        {"back at the normal view", 75.0f, false, VehicleNitro::Mode::Acceleration, 30, 60.0f},
        {"narrower: left alone", 50.0f, false, VehicleNitro::Mode::Acceleration, 10, 50.0f},
        {"no boost in the other mode: it returns even while held", 75.0f, true, VehicleNitro::Mode::Impulse, 5, 69.0f},
    };
    steps(25);  // settled on its wheels
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nitro()->mode = c.mode;
        gauge->set_fill_amount(1.0f);
        body()->set_velocity(Vec3(0.0f));
        if (c.held) level->NitroButtonClickedDown();
        cam->field_of_view = c.fov;
        steps(c.steps);
        EXPECT_NEAR(cam->field_of_view, c.expected, 1e-3f);
        if (c.mode == VehicleNitro::Mode::Impulse) {
            EXPECT_LT(forward(), 0.05f) << "nothing pushes";
        }
        level->NitroButtonClickedUp();
        steps(1);
    }
}

TEST_F(NitroTest, TheCameraWidenedIsTheMainCameraOfTheMoment) {
    start_with_nitro();
    motor_off();
    // A second view takes over as the main camera, as a parking view does.
    GameObject& other = e.create_object("OtherView");
    other.set_tag("MainCamera");
    Camera& other_cam = other.add_component<Camera>();
    other.set_active(false);
    level->NitroButtonClickedDown();
    steps(5);
    EXPECT_NEAR(cam->field_of_view, 64.0f, 1e-3f);
    e.find("CameraRig")->set_active(false);
    other.set_active(true);
    steps(5);
    EXPECT_NEAR(other_cam.field_of_view, 64.0f, 1e-3f);
    EXPECT_NEAR(cam->field_of_view, 64.0f, 1e-3f) << "the view no longer shown is left alone";
}

TEST_F(NitroTest, AtTopSpeedTheWidenedViewHolds) {
    start_with_nitro();
    motor_off();
    nitro()->maxVelocity = 3.0f;
    level->NitroButtonClickedDown();
    steps(25);  // past 3 m/s within a third of a second
    ASSERT_GT(speed(), 3.0f);
    ASSERT_TRUE(nitro()->isNitro);
    const float widened = cam->field_of_view;
    EXPECT_GT(widened, 60.0f);
    steps(10);
    EXPECT_FLOAT_EQ(cam->field_of_view, widened);
    EXPECT_TRUE(nitro()->isNitro);
    level->NitroButtonClickedUp();
    steps(1);
    EXPECT_LT(cam->field_of_view, widened);
}

TEST_F(NitroTest, PressedInTheBriefingOrThePauseNothingMovesUntilTheClockRuns) {
    start_with_nitro(false);
    ASSERT_EQ(e.clock().time_scale(), 0.0);
    level->NitroButtonClickedDown();
    frames(60);
    EXPECT_FLOAT_EQ(gauge->fill_amount(), 1.0f);
    EXPECT_LT(speed(), 1e-3f);
    EXPECT_FLOAT_EQ(cam->field_of_view, 60.0f);
    EXPECT_TRUE(burning());

    level->ObjectiveOkButton();
    frames(30);
    EXPECT_NEAR(gauge->fill_amount(), 0.85f, 1e-3f);
    EXPECT_GT(speed(), 1.0f);
    EXPECT_GT(cam->field_of_view, 60.0f);

    level->PauseButton();
    frames(1);
    const float fill = gauge->fill_amount(), fov = cam->field_of_view, v = speed();
    frames(60);
    EXPECT_FLOAT_EQ(gauge->fill_amount(), fill);
    EXPECT_FLOAT_EQ(cam->field_of_view, fov);
    EXPECT_FLOAT_EQ(speed(), v);
    // Let go during the pause: out at once, the camera returns once the clock runs again.
    level->NitroButtonClickedUp();
    EXPECT_FALSE(burning());
    frames(30);
    EXPECT_FLOAT_EQ(cam->field_of_view, fov);
    level->ResumeButton();
    frames(30);
    EXPECT_LT(cam->field_of_view, fov);
}

}  // namespace
}  // namespace kerb::test
