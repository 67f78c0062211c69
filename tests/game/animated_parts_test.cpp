// The parts that move on their own: the four spinners at their rates about their own axes,
// the speedometer's number and needle from "BusSpeed", the police lamps' flashing in turn and
// the nitro button's flame pictures; all of them on game time, so a stopped clock stops them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "game/install.hpp"
#include "game/vehicle/flame_animation.hpp"
#include "game/vehicle/lens_flayer_handler_script.hpp"
#include "game/vehicle/speed_meter.hpp"
#include "game/vehicle/spinners.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

/// Angle between two rotations, degrees.
float degrees_between(const Quat& a, const Quat& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

Quat turn(const Vec3& axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

/// An engine with the game's types and one scene, "Parts", that `build` fills in code.
class PartsTest : public ::testing::Test {
protected:
    Engine e;
    std::function<void(Engine&)> build;

    PartsTest() {
        install_game(e);
        e.register_scene("Parts", [this](Engine& engine, Scene&, std::string&) {
            build(engine);
            return true;
        });
    }
    void load() { ASSERT_TRUE(e.load_scene_now("Parts")); }
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) e.frame(dt);
    }
};

// ---- Spinners ----

using SpinnerTest = PartsTest;

TEST_F(SpinnerTest, EachTurnsAboutItsOwnAxisAtItsRate) {
    // Every part starts tilted under a tilted parent, so a turn about the parent's or the
    // world's axis would land elsewhere.
    const Quat parent_pose = quat_from_euler({0, 40, 0});
    const Quat own_pose = quat_from_euler({20, 30, 10});
    const struct {
        const char* name;
        std::function<void(GameObject&)> attach;
        Vec3 axis;
        float rate;
    } cases[] = {
        {"rotarRotation", [](GameObject& o) { o.add_component<rotarRotation>().speed = 90.0f; }, kForward, 1280.0f},
        {"BusRotation", [](GameObject& o) { o.add_component<BusRotation>(); }, kUp, 30.0f},
        {"buttonRotate", [](GameObject& o) { o.add_component<buttonRotate>(); }, kForward, 1000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build = [&](Engine& engine) {
            GameObject& parent = engine.create_object("Parent");
            parent.transform().set_local_rotation(parent_pose);
            GameObject& part = engine.create_object("Part", &parent);
            part.transform().set_local_rotation(own_pose);
            c.attach(part);
        };
        load();
        constexpr int kFrames = 7;
        frames(kFrames);
        const float turned = c.rate * static_cast<float>(kFrames * kFrame);
        EXPECT_LT(degrees_between(e.find("Part")->transform().local_rotation(), own_pose * turn(c.axis, turned)), 1e-2f);
    }
}

TEST_F(SpinnerTest, WheelsTurnEachAboutItsOwnXAxisWhateverTheirPose) {
    // A steered front wheel and a mounted one, and one slot left empty.
    const Quat poses[] = {quat_from_euler({0, 25, 0}), quat_from_euler({0, -25, 0}), quat_from_euler({0, 0, 90})};
    build = [&](Engine& engine) {
        GameObject& car = engine.create_object("Car");
        car.transform().set_local_rotation(quat_from_euler({0, 90, 0}));
        wheelrotation& w = car.add_component<wheelrotation>();
        Ref<GameObject>* slots[] = {&w.wheelFR, &w.wheelFL, &w.wheelRR};
        for (int i = 0; i < 3; ++i) {
            GameObject& wheel = engine.create_object("Wheel" + std::to_string(i), &car);
            wheel.transform().set_local_rotation(poses[i]);
            *slots[i] = ref(&wheel);
        }
    };
    load();
    frames(6);
    const float turned = 1000.0f * static_cast<float>(6 * kFrame);  // 100 degrees
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(degrees_between(e.find("Wheel" + std::to_string(i))->transform().local_rotation(), poses[i] * turn(kRight, turned)), 1e-2f)
            << "wheel " << i;
}

TEST_F(SpinnerTest, RotorTakesItsStartingRateWhateverTheSceneHeld) {
    build = [](Engine& engine) { engine.create_object("Rotor").add_component<rotarRotation>().speed = 10.0f; };
    load();
    frames(1);
    EXPECT_FLOAT_EQ(e.find("Rotor")->get_component<rotarRotation>()->speed, 1280.0f);
}

TEST_F(SpinnerTest, GameClockRulesTheRate) {
    build = [](Engine& engine) {
        GameObject& table = engine.create_object("Turntable");
        table.add_component<BusRotation>();
    };
    load();
    frames(1);
    Transform& t = e.find("Turntable")->transform();
    const Quat before = t.local_rotation();
    e.clock().set_time_scale(0.0);
    frames(30);
    EXPECT_LT(degrees_between(t.local_rotation(), before), 1e-4f) << "a stopped clock stops it";
    e.clock().set_time_scale(0.5);
    frames(60);
    EXPECT_NEAR(degrees_between(t.local_rotation(), before), 15.0f, 1e-2f) << "one real second at half speed";
}

TEST_F(SpinnerTest, ThousandsOfTurnsKeepTheRotationWhole) {
    build = [](Engine& engine) { engine.create_object("Button").add_component<buttonRotate>(); };
    load();
    frames(6000);
    const Quat q = e.find("Button")->transform().local_rotation();
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    // 100 s at 1000 degrees per second is 277 whole turns and 280 degrees.
    EXPECT_NEAR(degrees_between(q, turn(kForward, 280.0f)), 0.0f, 0.5f);
}

// ---- Speedometer ----

using SpeedMeterTest = PartsTest;

TEST_F(SpeedMeterTest, NumberAndNeedleFollowTheSpeedBothWays) {
    build = [](Engine& engine) {
        GameObject& dial = engine.create_object("Dial");
        // The needle's resting pose belongs to its parent: the meter sets only its own turn.
        GameObject& base = engine.create_object("NeedleBase", &dial);
        base.transform().set_local_euler_angles({0, 0, 80});
        GameObject& needle = engine.create_object("Needle", &base);
        SpeedMeter& m = dial.add_component<SpeedMeter>();
        m.needle = ref(&needle);
        m.busSpeedText = ref(&engine.create_object("Speed", &dial).add_component<Text>());
    };
    load();
    auto* meter = e.find("Dial")->get_component<SpeedMeter>();
    const struct {
        float bus_speed;  // m/s, as the vehicle controller publishes it
        const char* text;
        float angle;      // degrees
    } cases[] = {
        {10.0f, "30", -24.0f},
        {-10.0f, "30", -24.0f},  // reversing reads the same
        {0.0f, "0", 0.0f},
        {11.3f, "33", -27.12f},  // 33.9 shown: the fraction is cut off
        {100.0f / 3.0f, "100", -80.0f},
        {200.0f / 3.0f, "200", -160.0f},
        {100.0f, "300", -240.0f},  // not limited
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus_speed);
        e.prefs().set_float("BusSpeed", c.bus_speed);
        frames(1);
        EXPECT_EQ(meter->busSpeedText->text, c.text);
        EXPECT_NEAR(meter->finalAngle, c.angle, 1e-3f);
        EXPECT_LT(degrees_between(meter->needle->transform().local_rotation(), quat_from_euler({0, 0, c.angle})), 1e-2f);
    }
    // A damaged save may hold a speed far beyond any whole number type: still plain digits.
    e.prefs().set_float("BusSpeed", 1e30f);
    frames(1);
    const std::string& text = meter->busSpeedText->text;
    EXPECT_EQ(text.size(), 31u) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
}

TEST_F(SpeedMeterTest, SceneScaleAndAFirstRunWithNoSpeedYet) {
    build = [](Engine& engine) {
        GameObject& dial = engine.create_object("Dial");
        SpeedMeter& m = dial.add_component<SpeedMeter>();
        m.maxSpeed = 150.0f;
        m.maxAngle = -240.0f;
        m.needle = ref(&engine.create_object("Needle", &dial));
        m.busSpeedText = ref(&engine.create_object("Speed", &dial).add_component<Text>());
        m.busSpeedText->text = "888";
    };
    load();
    auto* meter = e.find("Dial")->get_component<SpeedMeter>();
    ASSERT_FALSE(e.prefs().has_key("BusSpeed"));
    frames(1);
    EXPECT_EQ(meter->busSpeedText->text, "0");
    EXPECT_FLOAT_EQ(meter->finalAngle, 0.0f);
    e.prefs().set_float("BusSpeed", 50.0f);  // 150 shown: half of the scene's angle
    frames(1);
    EXPECT_NEAR(meter->finalAngle, -120.0f, 1e-3f);
}

TEST_F(SpeedMeterTest, MissingNeedleOrLabelIsSkipped) {
    build = [](Engine& engine) { engine.create_object("Dial").add_component<SpeedMeter>(); };
    load();
    e.prefs().set_float("BusSpeed", 5.0f);
    frames(2);
    EXPECT_FLOAT_EQ(e.find("Dial")->get_component<SpeedMeter>()->BusSpeed, 15.0f);
}

// ---- Police lamps ----

class PoliceLampsTest : public PartsTest {
protected:
    LensFlare *blue = nullptr, *red = nullptr;
    void SetUp() override {
        build = [](Engine& engine) {
            GameObject& car = engine.create_object("PoliceCar");
            auto& lamps = car.add_component<LensFlayerHandlerScript>();
            // Both out, as a scene places them.
            for (auto [slot, name] : {std::pair{&lamps.car1BL, "Blue"}, std::pair{&lamps.car1RL, "Red"}}) {
                LensFlare& flare = engine.create_object(name, &car).add_component<LensFlare>();
                flare.set_enabled(false);
                *slot = ref(&flare);
            }
        };
        load();
        blue = e.find("Blue")->get_component<LensFlare>();
        red = e.find("Red")->get_component<LensFlare>();
    }
    /// The lamps after frame `k` (from 0) of a sequence that started in frame 0: blue twice,
    /// then red twice, one second a cycle.
    static std::pair<bool, bool> expected(int k) {
        const int f = k % 60;  // frames of a cycle at 60 a second
        auto lit = [](int g) { return g < 6 || (g >= 12 && g < 18); };
        return {f < 30 && lit(f), f >= 30 && lit(f - 30)};
    }
};

TEST_F(PoliceLampsTest, BlueThenRedTwiceEachNeverTogether) {
    for (int k = 0; k < 180; ++k) {
        frames(1);
        const auto [b, r] = expected(k);
        ASSERT_EQ(blue->enabled(), b) << "frame " << k;
        ASSERT_EQ(red->enabled(), r) << "frame " << k;
    }
}

TEST_F(PoliceLampsTest, StandStillWhileTheClockIsStopped) {
    frames(3);
    e.clock().set_time_scale(0.0);
    frames(120);
    EXPECT_TRUE(blue->enabled());
    EXPECT_FALSE(red->enabled());
    e.clock().set_time_scale(1.0);
    frames(4);  // the rest of the first flash
    EXPECT_FALSE(blue->enabled());
}

TEST_F(PoliceLampsTest, DeactivatedOnceTheyStopForGood) {
    frames(32);  // red lit
    GameObject* car = e.find("PoliceCar");
    car->set_active(false);
    frames(10);
    car->set_active(true);
    frames(120);
    EXPECT_FALSE(blue->enabled());
    EXPECT_TRUE(red->enabled()) << "left as it was when the sequence stopped";
}

// ---- Flame pictures ----

TEST_F(PartsTest, FlamePicturesLoopWithAHiddenPauseAtTheSceneRate) {
    build = [](Engine& engine) {
        GameObject& o = engine.create_object("Flame");
        Image& image = o.add_component<Image>();
        image.set_enabled(false);
        FlameAnimation& f = o.add_component<FlameAnimation>();
        f.Flame = ref(&image);
        f.flame1 = "flame1";
        f.flame2 = "flame2";
        f.flame3 = "flame3";
        f.flame4 = "flame4";
        f.time = 1.0f;  // the scene's value does not count
    };
    load();
    Image* image = e.find("Flame")->get_component<Image>();
    // Frames of exactly one picture's time: a cycle is five frames, the first hidden.
    const char* cycle[] = {nullptr, "flame1", "flame2", "flame3", "flame4"};
    for (int k = 0; k < 15; ++k) {
        frames(1, 0.03);
        const char* shown = cycle[k % 5];
        ASSERT_EQ(image->enabled(), shown != nullptr) << "frame " << k;
        if (shown) {
            EXPECT_EQ(image->sprite, shown) << "frame " << k;
        }
    }
    EXPECT_FLOAT_EQ(e.find("Flame")->get_component<FlameAnimation>()->time, 0.03f);
}

}  // namespace
}  // namespace kerb::test
