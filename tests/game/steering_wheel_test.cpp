// The on-screen steering wheel, driven through the UI's pointer events.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/play/steering_wheel.hpp"
#include "game/play/vehicle_input.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Pointer position the wheel's centre is expected at. Bearings from at() are measured from here,
// so they hold only while centerPoint agrees with it, which the first test checks.
const Vec2 kCentre{640, 360};

// A point at `degrees` clockwise from straight up, `radius` from the wheel's centre.
Vec2 at(float degrees, float radius = 90.0f) {
    // Sine drives x and cosine drives y, the reverse of the usual order, so that zero points up
    // and positive angles run clockwise. With the default radius at(0) is (640, 450), at(90) is
    // (730, 360) and at(-90) is (550, 360).
    const float r = glm::radians(degrees);
    return kCentre + Vec2(std::sin(r), std::cos(r)) * radius;
}

// The parameter says whether the wheel component sits on an object apart from its graphic, so each
// TEST_P here runs once per layout. The tests feed pointer 0 through the UI, then read the angle
// from the wheel and, after a frame, the steering from the input component.
class SteeringWheelTest : public ::testing::TestWithParam<bool> {
protected:
    Engine e;
    SteeringWheel* wheel = nullptr;
    VehicleInput* input = nullptr;
    GameObject* graphic = nullptr;

    SteeringWheelTest() {
        install_game(e);
        const bool separate_graphic = GetParam();
        e.register_scene("S", [separate_graphic](Engine& eng, Scene&, std::string&) {
            GameObject& canvas = eng.create_object("Canvas");
            canvas.add_component<Canvas>();
            GameObject& g = eng.create_object("WheelGraphic", &canvas);
            UIRect& rect = g.add_component<UIRect>();
            // A half width of 100 keeps the points at() makes with its default radius of 90 inside
            // the rectangle.
            rect.size_delta = {200, 200};
            Image& img = g.add_component<Image>();
            img.sprite = "circle";
            // In the separate layout the holder gets no UIRect of its own, so the wheel can reach
            // its rectangle only through UI_Element.
            GameObject& holder = separate_graphic ? eng.create_object("WheelLogic") : g;
            SteeringWheel& w = holder.add_component<SteeringWheel>();
            w.UI_Element = ref(&img);
            GameObject& in = eng.create_object("InputController");
            in.add_component<VehicleInput>();
            w.InputController = ref(&in);
            return true;
        });
        EXPECT_TRUE(e.load_scene_now("S"));
        // The centre test reads centerPoint without running another frame, so the wheel must have
        // set it by the end of this one.
        e.frame(kFrame);
        wheel = e.find_object_of_type<SteeringWheel>();
        input = e.find_object_of_type<VehicleInput>();
        graphic = e.find("Canvas/WheelGraphic");
    }

    // Moves pointer 0 through the points in order, with no frame between them, so the wheel cannot
    // spring back part way. A pointer_down has to come first for the wheel to be held.
    void drag(std::initializer_list<Vec2> points) {
        for (Vec2 p : points) e.ui().pointer_move(0, p);
    }
};

TEST_P(SteeringWheelTest, CentreIsTheGraphicsRectangleCentre) {
    EXPECT_EQ(wheel->rectT.get(), graphic->get_component<UIRect>());
    EXPECT_FLOAT_EQ(wheel->centerPoint.x, kCentre.x);
    EXPECT_FLOAT_EQ(wheel->centerPoint.y, kCentre.y);
}

// The angle adds up changes of bearing and does not jump to the pointer's own bearing. No frame
// runs between the release at 20 and the new press, so the 20 degrees stay; moving from -20 to -90
// then takes off 70 and leaves -50.
TEST_P(SteeringWheelTest, TurningClockwiseIncreasesTheAngle) {
    e.ui().pointer_down(0, at(0));
    EXPECT_TRUE(wheel->wheelBeingHeld);
    drag({at(30), at(60), at(90)});
    EXPECT_NEAR(wheel->wheelAngle, 90.0f, 1e-3f);
    drag({at(60), at(20)});
    EXPECT_NEAR(wheel->wheelAngle, 20.0f, 1e-3f);
    e.ui().pointer_up(0, at(20));
    // Anticlockwise on the left half lowers it.
    e.ui().pointer_down(0, at(-20));
    drag({at(-50), at(-90)});
    EXPECT_NEAR(wheel->wheelAngle, -50.0f, 1e-3f);
    e.frame(kFrame);
    // Steering is the angle over the lock of 200 degrees: -50 / 200 = -0.25. It reaches the input
    // component in the frame just run.
    EXPECT_NEAR(input->MySteerInput, -0.25f, 1e-5f);
    EXPECT_NEAR(wheel->GetClampedValue(), -0.25f, 1e-5f);
    EXPECT_NEAR(wheel->GetAngle(), -50.0f, 1e-3f);
}

TEST_P(SteeringWheelTest, DragInsideTheDeadCircleDoesNotTurnTheWheel) {
    e.ui().pointer_down(0, kCentre);
    // The farthest of these points is about 19.8 from the centre. The last one lies at 45 degrees
    // left of up, the bearing the next step starts from.
    drag({kCentre + Vec2(10, 10), kCentre + Vec2(19, 0), kCentre + Vec2(0, -19.5f), kCentre + Vec2(-14, 14)});
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 0.0f);
    // The angle inside the circle is still remembered: leaving it at the same bearing (45
    // degrees anticlockwise of up, on the left) turns nothing...
    drag({kCentre + Vec2(-40, 40)});
    EXPECT_NEAR(wheel->wheelAngle, 0.0f, 1e-3f);
    // ...and turning from there counts from that bearing.
    drag({kCentre + Vec2(-60, 0)});
    EXPECT_NEAR(wheel->wheelAngle, -45.0f, 1e-3f);
}

// Clockwise the pointer makes a full turn, passing from 170 to -170 as a step of +20, and the
// angle stops at 200. The sweep back covers 530 degrees. Had the wheel kept the 360 it was turned,
// it would end at -170; counting from the lock, it reaches -200.
TEST_P(SteeringWheelTest, TheWheelStopsAtItsLock) {
    e.ui().pointer_down(0, at(0));
    for (float a = 10; a <= 170; a += 10) drag({at(a)});
    for (float a = -170; a <= 0; a += 10) drag({at(a)});
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 200.0f);
    e.frame(kFrame);
    EXPECT_FLOAT_EQ(input->MySteerInput, 1.0f);
    for (float a = -10; a >= -170; a -= 10) drag({at(a)});
    for (float a = 170; a >= -170; a -= 10) drag({at(a)});
    EXPECT_FLOAT_EQ(wheel->wheelAngle, -200.0f);
}

// Fifteen frames take off 50 degrees, about 3.33 a frame, so 100 degrees last 30 frames. After 29
// a little is left, and the next frame must land on zero.
TEST_P(SteeringWheelTest, ReleasedTheWheelSpringsBackAtItsReturnSpeed) {
    e.ui().pointer_down(0, at(0));
    drag({at(50), at(100)});
    e.ui().pointer_up(0, at(100));
    EXPECT_FALSE(wheel->wheelBeingHeld);
    EXPECT_NEAR(wheel->wheelAngle, 100.0f, 1e-3f);
    for (int i = 0; i < 15; ++i) e.frame(kFrame);
    EXPECT_NEAR(wheel->wheelAngle, 50.0f, 0.01f);
    // The graphic turns clockwise on screen: -angle about the screen axis.
    const float z = graphic->transform().local_euler_angles().z;
    // Euler angles are read back here as 0 to 360, so a turn of -50 shows as 310.
    EXPECT_NEAR(z, 360.0f - 50.0f, 0.05f);
    for (int i = 0; i < 14; ++i) e.frame(kFrame);
    EXPECT_GT(wheel->wheelAngle, 0.0f);
    e.frame(kFrame);
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 0.0f);  // exactly, not past it
    // One more frame lets the zero reach the input, whichever of sending and springing back comes
    // first within a frame.
    e.frame(kFrame);
    EXPECT_FLOAT_EQ(input->MySteerInput, 0.0f);
}

TEST_P(SteeringWheelTest, HeldTheWheelDoesNotReturn) {
    e.ui().pointer_down(0, at(0));
    drag({at(45)});
    // A released wheel would lose 45 degrees in about 14 frames, so 30 are ample to show a return.
    for (int i = 0; i < 30; ++i) e.frame(kFrame);
    EXPECT_NEAR(wheel->wheelAngle, 45.0f, 1e-3f);
}

TEST_P(SteeringWheelTest, TheWheelTakesSteeringBackFromTilt) {
    VehicleInput::set_istilt(e, true);
    e.frame(kFrame);
    EXPECT_FALSE(VehicleInput::istilt(e));
}

// Bool() yields false, with the wheel on the graphic itself, then true, with it on WheelLogic.
INSTANTIATE_TEST_SUITE_P(GraphicOnItsOwnObjectOrNot, SteeringWheelTest, ::testing::Bool());

TEST(SteeringWheelAlone, WithoutAReceiverTheWheelOnlyTurnsOnScreen) {
    Engine e;
    install_game(e);
    e.register_scene("S", [](Engine& eng, Scene&, std::string&) {
        GameObject& canvas = eng.create_object("Canvas");
        canvas.add_component<Canvas>();
        GameObject& g = eng.create_object("Wheel", &canvas);
        g.add_component<UIRect>().size_delta = {200, 200};
        SteeringWheel& w = g.add_component<SteeringWheel>();
        w.UI_Element = ref(&g.add_component<Image>());
        // The object exists but carries no VehicleInput, so the steering message finds nobody to
        // take it. That must be logged and must not keep the wheel from turning.
        w.InputController = ref(&eng.create_object("Nothing"));
        return true;
    });
    ASSERT_TRUE(e.load_scene_now("S"));
    for (int i = 0; i < 3; ++i) e.frame(kFrame);
    e.ui().pointer_down(0, at(0));
    e.ui().pointer_move(0, at(40));
    EXPECT_NEAR(e.find_object_of_type<SteeringWheel>()->wheelAngle, 40.0f, 1e-3f);
    EXPECT_TRUE(e.log().contains("SendMessage SetSteerInput has no receiver!"));
}

}  // namespace
}  // namespace kerb::test
