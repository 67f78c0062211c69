// Ray queries.
#include "physics_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

TEST_F(PhysicsFixture, RaycastFindsTheNearestSolidColliderAndSkipsTriggersUnlessAsked) {
    box("Near", Vec3(0, 0, 5), Vec3(2, 2, 1), true);
    box("Far", Vec3(0, 0, 10), Vec3(2, 2, 1));
    box("Farther", Vec3(0, 0, 15), Vec3(2, 2, 1));
    auto hit = world->raycast(Vec3(0, 0, 0), Vec3(0, 0, 3), 100.0f);  // any direction length
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Far");
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
    EXPECT_EQ(hit->rigidbody, nullptr);
    RaycastFilter with_triggers;
    with_triggers.hit_triggers = true;
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f, with_triggers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Near");
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), kForward, 9.0f));
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), Vec3(0.0f), 100.0f));
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), -kForward, 100.0f));
}

TEST_F(PhysicsFixture, RaycastNamesTheChildColliderOfACompoundAndCanIgnoreABody) {
    GameObject& bus = engine.create_object("Bus");
    box("Front", Vec3(0, 0, 10), Vec3(2, 2, 1), false, &bus);
    box("Back", Vec3(0, 0, 20), Vec3(2, 2, 1), false, &bus);
    Rigidbody& rb = body(bus, 1.0f, true);
    box("Wall", Vec3(0, 0, 30), Vec3(2, 2, 1));
    auto hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Front");
    EXPECT_EQ(hit->rigidbody, &rb);
    hit = world->raycast(Vec3(0, 0, 15), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Back");
    RaycastFilter skip;
    skip.ignore = &rb;
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f, skip);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Wall");
}

TEST_F(PhysicsFixture, RaycastSeesCollidersAddedAndRemovedSinceTheLastStep) {
    GameObject& wall = box("Wall", Vec3(0, 0, 10), Vec3(2, 2, 1));
    EXPECT_TRUE(world->raycast(Vec3(0, 0, 0), kForward, 100.0f));
    wall.set_active(false);
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), kForward, 100.0f));
}
