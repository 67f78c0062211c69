// Ray queries.
#include "physics/ray_test.hpp"
#include "physics_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

// Three boxes stand in a row along +z, the nearest a trigger, so the default filter must pass
// through it and the nearest of the two solid ones must win.
TEST_F(PhysicsFixture, RaycastFindsTheNearestSolidColliderAndSkipsTriggersUnlessAsked) {
    box("Near", Vec3(0, 0, 5), Vec3(2, 2, 1), true);
    box("Far", Vec3(0, 0, 10), Vec3(2, 2, 1));
    box("Farther", Vec3(0, 0, 15), Vec3(2, 2, 1));
    // The length of 3 must not scale the result: Far is centred at z = 10 and 1 deep, so its front
    // face is 9.5 away.
    auto hit = world->raycast(Vec3(0, 0, 0), Vec3(0, 0, 3), 100.0f);  // any direction length
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Far");
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
    // Far has a collider but no Rigidbody, so the hit carries a null body.
    EXPECT_EQ(hit->rigidbody, nullptr);
    RaycastFilter with_triggers;
    with_triggers.hit_triggers = true;
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f, with_triggers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Near");
    // A limit of 9 ends before Far's face at 9.5, and Near is still skipped as a trigger. A zero
    // direction also counts as a miss.
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), kForward, 9.0f));
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), Vec3(0.0f), 100.0f));
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), -kForward, 100.0f));
}

// The colliders sit on children while the Rigidbody is on their parent, so a hit must name the
// child's collider and the parent's body.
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
    // This start lies between Front, which ends at z = 10.5, and Back, which begins at 19.5.
    hit = world->raycast(Vec3(0, 0, 15), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Back");
    RaycastFilter skip;
    // Ignoring the body drops both of its children, not just the nearest, which leaves Wall.
    skip.ignore = &rb;
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f, skip);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().name(), "Wall");
}

// No step runs here, so each raycast must itself see the wall that was just added or deactivated.
TEST_F(PhysicsFixture, RaycastSeesCollidersAddedAndRemovedSinceTheLastStep) {
    GameObject& wall = box("Wall", Vec3(0, 0, 10), Vec3(2, 2, 1));
    EXPECT_TRUE(world->raycast(Vec3(0, 0, 0), kForward, 100.0f));
    wall.set_active(false);
    EXPECT_FALSE(world->raycast(Vec3(0, 0, 0), kForward, 100.0f));
}

TEST(RayTestObject, BoxesAreSolvedExactlyFromEverySide) {
    btBoxShape shape(btVector3(1, 2, 3));
    btCollisionObject box;
    box.setCollisionShape(&shape);
    // Turned 90 degrees about y: its 3 m half extent now lies along x.
    box.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(10, 0, 0)));
    struct Case {
        btVector3 from, to;
        bool hits;
        btScalar fraction;
        btVector3 normal;
    };
    // After the turn the box spans x 7 to 13, y -2 to 2 and z -1 to 1. The first ray therefore
    // enters at 7 of its 20 units. Rows that miss carry a filler fraction and normal, which are
    // never compared.
    const Case cases[] = {
        {{0, 0, 0}, {20, 0, 0}, true, 7.0f / 20.0f, {-1, 0, 0}},   // the long side, from -x
        {{20, 0, 0}, {0, 0, 0}, true, 7.0f / 20.0f, {1, 0, 0}},    // from +x
        {{10, 10, 0}, {10, -10, 0}, true, 8.0f / 20.0f, {0, 1, 0}}, // from above
        {{10, 0, -5}, {10, 0, 5}, true, 4.0f / 10.0f, {0, 0, -1}},  // the short side
        {{0, 0, 0}, {6, 0, 0}, false, 1, {0, 1, 0}},               // stops short
        {{10, 0, 0}, {30, 0, 0}, false, 1, {0, 1, 0}},             // starts inside
        {{0, 5, 0}, {20, 5, 0}, false, 1, {0, 1, 0}},              // passes above
    };
    for (const Case& c : cases) {
        // A fresh hit for each case, because a fraction left from an earlier ray would limit the
        // next one.
        RayObjectHit hit;
        const bool got = ray_test_object(c.from, c.to, box, hit);
        EXPECT_EQ(got, c.hits) << c.from.x() << "," << c.from.y() << "," << c.from.z();
        if (!got || !c.hits) continue;
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR((hit.normal - c.normal).length(), 0.0f, 1e-5f);
    }
    // A nearer hit found before stands.
    RayObjectHit nearer;
    // The ray would enter at 7/20 = 0.35, beyond 0.1, so the call must report no hit and leave the
    // fraction alone.
    nearer.fraction = 0.1f;
    EXPECT_FALSE(ray_test_object(btVector3(0, 0, 0), btVector3(20, 0, 0), box, nearer));
    EXPECT_FLOAT_EQ(nearer.fraction, 0.1f);
}

TEST(RayTestObject, CompoundsNameTheirChildAndOtherShapesGoThroughBullet) {
    btBoxShape a(btVector3(1, 1, 1)), b(btVector3(1, 1, 1));
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 5)), &a);
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 10)), &b);
    btCollisionObject body;
    body.setCollisionShape(&compound);
    body.setWorldTransform(btTransform::getIdentity());
    RayObjectHit hit;
    // The ray runs down from z = 20, so the child added second is met first, at z = 11, 9 units
    // along. Taking the first child instead would give index 0 and 14/20.
    ASSERT_TRUE(ray_test_object(btVector3(0, 0, 20), btVector3(0, 0, 0), body, hit));
    EXPECT_EQ(hit.child, 1);
    EXPECT_NEAR(hit.fraction, 9.0f / 20.0f, 1e-5f);

    btSphereShape sphere(2);
    btCollisionObject ball;
    ball.setCollisionShape(&sphere);
    ball.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 10, 0)));
    RayObjectHit on_ball;
    // The sphere of radius 2 around y = 10 is entered from below at y = 8, so the normal points
    // down.
    ASSERT_TRUE(ray_test_object(btVector3(0, 0, 0), btVector3(0, 20, 0), ball, on_ball));
    EXPECT_NEAR(on_ball.fraction, 8.0f / 20.0f, 1e-3f);
    EXPECT_NEAR(on_ball.normal.y(), -1.0f, 1e-3f);
}
