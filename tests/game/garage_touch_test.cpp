// Dragging in the garage: a drag that starts over the bus turns it about the vertical, one that
// starts elsewhere circles the orbit camera, and the camera keeps within its pitch limits and
// settles on the pose the drag asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"
#include "game/garage/drag_area.hpp"
#include "game/garage/mouse_orbit_script.hpp"
#include "game/garage/rotate_object_by_touch.hpp"
#include "game/install.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Builds a small garage with two drag areas on one canvas: a large one for the orbit camera and a
// smaller one, created after it, for the bus. The tests press at (640, 360) to hit the bus area
// and at (100, 100) to miss it.
class GarageTouchTest : public ::testing::Test {
protected:
    Engine e;
    GameObject* bus = nullptr;
    GameObject* camera = nullptr;
    GameObject* target = nullptr;
    MouseOrbitScript* orbit = nullptr;

    GarageTouchTest() {
        install_game(e);
        e.set_build_scenes({"Garage"});
        // The builder fills the fixture's pointers, so they are null until the scene is loaded at
        // the end of the constructor.
        e.register_scene("Garage", [this](Engine& en, Scene&, std::string&) {
            GameObject& canvas = en.create_object("Canvas");
            canvas.add_component<Canvas>();
            auto area = [&](const char* name, Vec2 size) -> DragArea& {
                GameObject& o = en.create_object(name, &canvas);
                UIRect& r = o.add_component<UIRect>();
                r.size_delta = size;
                // Fully transparent, yet the area still takes the drags that start on it.
                o.add_component<Image>().color = {0, 0, 0, 0};
                return o.add_component<DragArea>();
            };
            area("OrbitArea", {1280, 720});
            DragArea& turn = area("TurnArea", {400, 300});
            target = &en.create_object("Target");
            target->transform().set_position({0, 1.5f, 0});
            bus = &en.create_object("Bus");
            auto& rotate = bus->add_component<RotateObjectByTouch>();
            rotate.rotateSpeed = 5.0f;
            rotate.touchArea = ref(&turn);
            camera = &en.create_object("Camera");
            camera->add_component<Camera>();
            camera->transform().set_euler_angles({10, 30, 0});
            orbit = &camera->add_component<MouseOrbitScript>();
            orbit->target = ref(target);
            return true;
        });
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(e.load_scene_now("Garage"));
        // One frame lets the orbit script take its starting angles from the camera: the heading of
        // 30 becomes x and the pitch of 10 becomes y.
        e.frame(kFrame);
    }

    // Turns the bus's forward axis into a heading in degrees: 0 faces +z, and positive angles lean
    // towards +x. The result lies between -180 and 180.
    float bus_heading() const {
        const Vec3 f = bus->transform().rotation() * Vec3{0, 0, 1};
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
    }
    // The press gets a frame of its own before the pointer moves. Each step is placed relative to
    // the start, so {50, 0} in two steps visits offsets 25 and 50. The pointer is still down on
    // return; callers that test the release send pointer_up themselves.
    void drag(Vec2 from, Vec2 by, int steps = 1) {
        e.ui().pointer_down(0, from);
        e.frame(kFrame);
        for (int i = 1; i <= steps; ++i) {
            e.ui().pointer_move(0, from + by * (static_cast<float>(i) / static_cast<float>(steps)));
            e.frame(kFrame);
        }
    }
};

TEST_F(GarageTouchTest, ADragOverTheBusTurnsItAndLeavesTheCameraAlone) {
    EXPECT_NEAR(orbit->x, 30.0f, 1e-3f);
    EXPECT_NEAR(orbit->y, 10.0f, 1e-3f);
    // 50 canvas units to the right in two frames: 5 axis units, -25 degrees at speed 5.
    drag({640, 360}, {50, 0}, 2);
    EXPECT_NEAR(bus_heading(), -25.0f, 0.01f);
    EXPECT_NEAR(bus->transform().position().y, 0.0f, 1e-6f);
    EXPECT_FALSE(orbit->isDrag);
    EXPECT_NEAR(orbit->x, 30.0f, 1e-3f);
    // Held still, it stays as it is.
    e.frame(kFrame);
    EXPECT_NEAR(bus_heading(), -25.0f, 0.01f);
    e.ui().pointer_up(0, {690, 360});
    e.frame(kFrame);
    EXPECT_NEAR(bus_heading(), -25.0f, 0.01f);
}

TEST_F(GarageTouchTest, ADragElsewhereCirclesTheCamera) {
    drag({100, 100}, {50, -20});
    EXPECT_TRUE(orbit->isDrag);
    EXPECT_TRUE(e.log().contains("Drag"));
    // x += 5 x 250 x 0.02; y -= -2 x 120 x 0.02.
    EXPECT_NEAR(orbit->x, 55.0f, 1e-3f);
    // From the starting pitch of 10, subtracting -4.8 gives 14.8, so moving towards smaller y
    // raises the pitch. The heading goes from 30 to 55.
    EXPECT_NEAR(orbit->y, 14.8f, 1e-3f);
    EXPECT_NEAR(bus_heading(), 0.0f, 1e-3f);
    e.ui().pointer_up(0, {150, 80});
    e.frame(kFrame);
    EXPECT_FALSE(orbit->isDrag);
}

TEST_F(GarageTouchTest, PitchStaysWithinItsLimits) {
    // By the same arithmetic, 600 units are 60 axis units, or 144 degrees of pitch, which
    // overshoots the limit in either direction.
    drag({100, 100}, {0, -600});
    EXPECT_FLOAT_EQ(orbit->y, orbit->yMaxLimit);
    drag({100, 100}, {0, 600});
    EXPECT_FLOAT_EQ(orbit->y, orbit->yMinLimit);
}

TEST_F(GarageTouchTest, TheCameraSettlesOnTheGoalLookingAtTheTarget) {
    // The camera approaches its goal over several frames, so it gets time to arrive before the
    // pose is compared.
    for (int i = 0; i < 120; ++i) e.frame(kFrame);
    const Vec3 to_target = target->transform().position() - camera->transform().position();
    EXPECT_NEAR(glm::length(to_target), orbit->distance, 1e-2f);
    const Vec3 forward = camera->transform().rotation() * Vec3{0, 0, 1};
    // A dot product above 0.9999 means the view is less than about 0.8 degrees off the target.
    EXPECT_GT(glm::dot(glm::normalize(to_target), forward), 0.9999f);
    EXPECT_NEAR(glm::length(camera->transform().position() - orbit->position), 0.0f, 1e-2f);
}

}  // namespace
}  // namespace kerb::test
