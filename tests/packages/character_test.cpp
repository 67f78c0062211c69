// The third-person character and its user control.
#include "engine/animator.hpp"
#include "engine/camera.hpp"
#include "packages/onfoot/third_person_character.hpp"
#include "packages/onfoot/third_person_user_control.hpp"
#include "vehicle_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

// Traced for the first case: the forward (0, -0.71, 0.71) loses its height and becomes (0, 0,
// 0.71), which is normalised to (0, 0, 1). With the walk key held, the result is halved to (0, 0,
// 0.5).
TEST(ThirdPersonMove, IsCameraRelativeFlatAndHalvedByTheWalkKey) {
    const Vec3 down_forward = glm::normalize(Vec3(0, -1, 1));  // a camera looking down at 45 degrees
    struct Case {
        float h, v;
        Vec3 fwd, right;
        bool walk;
        Vec3 expected;
    };
    const Case cases[] = {
        {0, 1, down_forward, kRight, false, {0, 0, 1}},        // height removed, normalised
        {0, 1, down_forward, kRight, true, {0, 0, 0.5f}},      // shift halves
        {1, 0, down_forward, kRight, false, {1, 0, 0}},
        {1, 1, kForward, kRight, false, {1, 0, 1}},            // not clamped here: the character does
        {0, -1, Vec3(1, 0, 0), Vec3(0, 0, -1), false, {-1, 0, 0}},
        {0, 1, kUp, kRight, false, {0, 0, 0}},                 // straight down: no forward left
        {0, 0, kForward, kRight, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 m = ThirdPersonUserControl::compute_move(c.h, c.v, c.fwd, c.right, c.walk);
        // Measures the distance to the expected vector. A forward of zero length that was
        // normalised anyway would give NaN, which fails this check too.
        EXPECT_NEAR(glm::length(m - c.expected), 0.0f, 1e-5f) << c.h << " " << c.v;
    }
}

namespace {
// Builds on the vehicle tests' scene, which supplies the engine, the road and step(). Each test
// calls build() first, as the pointers are null until then.
struct CharacterFixture : ::testing::Test, VehicleScene {
    GameObject* man = nullptr;
    ThirdPersonCharacter* character = nullptr;
    Animator* animator = nullptr;
    GameObject* camera = nullptr;

    // The camera is optional so that a test can see how the control behaves without one.
    void build(bool with_camera) {
        road();
        if (with_camera) {
            camera = &engine.create_object("Main Camera");
            // The control is expected to find its camera by this tag.
            camera->set_tag("MainCamera");
            camera->add_component<Camera>();
            // Looking down at the figure from behind and to its left, facing +x.
            camera->transform().set_position_and_rotation(Vec3(-10, 5, 0), quat_from_euler(Vec3(20, 90, 0)));
        }
        man = &engine.create_object("Driver");
        // Starts slightly above the road, so the tests step 20 times to let the figure settle
        // before they give input.
        man->transform().set_position(Vec3(0, 0.05f, 0));
        character = &man->add_component<ThirdPersonCharacter>();
        man->add_component<ThirdPersonUserControl>();
        // The animator sits on a child of the figure's body, and its "walk" flag must still follow
        // the body's movement.
        animator = &engine.create_object("Figure", man).add_component<Animator>();
        engine.input().bind_button("Jump", {"space"});
    }
};
}  // namespace

TEST_F(CharacterFixture, WalksAlongTheCameraForwardOnTheGround) {
    build(true);
    step(20);
    EXPECT_TRUE(character->grounded());
    EXPECT_FALSE(animator->get_bool("walk"));
    engine.input().set_axis("Vertical", 1.0f);
    step(100);  // two seconds
    const Vec3 p = man->transform().position();
    // The camera faces +x: the figure walks +x at the walk speed, on the ground.
    EXPECT_NEAR(p.x, 2.0f * character->walk_speed, 0.4f);
    EXPECT_NEAR(p.z, 0.0f, 0.05f);
    // The camera is tilted 20 degrees down, and none of that tilt may push the figure into the
    // road or lift it.
    EXPECT_NEAR(p.y, 0.0f, 0.05f);
    EXPECT_TRUE(character->walking());
    EXPECT_TRUE(animator->get_bool("walk"));
    // It turned to face where it walks.
    EXPECT_GT((man->transform().rotation() * kForward).x, 0.99f);
    engine.input().set_key("left_shift", true);
    // Measured from here, so the distance covers only the second walked at half speed.
    const float x = man->transform().position().x;
    step(50);
    EXPECT_NEAR(man->transform().position().x - x, 0.5f * character->walk_speed, 0.2f);
    engine.input().set_axis("Vertical", 0.0f);
    step(10);
    EXPECT_FALSE(animator->get_bool("walk"));
}

TEST_F(CharacterFixture, WithoutAMainCameraTheWorldAxesServe) {
    build(false);
    step(20);
    // Without a camera, right is the world's +x, so the figure should move along x and leave z
    // alone.
    engine.input().set_axis("Horizontal", 1.0f);
    step(50);
    EXPECT_GT(man->transform().position().x, 1.5f);
    EXPECT_NEAR(man->transform().position().z, 0.0f, 0.05f);
}

TEST_F(CharacterFixture, JumpIsLatchedBetweenStepsAndCrouchShrinksTheCapsule) {
    build(true);
    step(20);
    engine.input().set_key("space", true);
    engine.frame(0.001);  // pressed in a frame without a physics step
    // The key is up again before a physics step has run, so the jump happens only if the press was
    // remembered.
    engine.input().set_key("space", false);
    engine.frame(0.001);
    step();
    EXPECT_FALSE(character->grounded());
    step(3);
    EXPECT_GT(man->transform().position().y, 0.2f);
    // Long enough to land, as the crouch below is tested from the ground.
    step(100);
    EXPECT_TRUE(character->grounded());

    auto* cap = man->get_component<CapsuleCollider>();
    const float standing = cap->height();
    engine.input().set_key("c", true);
    step(2);
    EXPECT_TRUE(character->crouching());
    // crouch_height is a fraction of the standing height, not a length.
    EXPECT_NEAR(cap->height(), standing * character->crouch_height, 1e-5f);
    engine.input().set_key("c", false);
    step(2);
    EXPECT_FALSE(character->crouching());
    EXPECT_FLOAT_EQ(cap->height(), standing);
}
