// Rigid bodies: falling and resting, the pose sync with transforms, kinematic switching,
// forces, rotation locks, compound bodies, mesh colliders.
#include <cmath>
#include <optional>

#include "engine/mesh.hpp"
#include "physics_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

TEST_F(PhysicsFixture, DynamicBoxFallsAndRestsOnTheGroundWritingItsTransform) {
    ground();
    GameObject& crate = box("Crate", Vec3(0, 3, 0), Vec3(1, 1, 1));
    body(crate, 10.0f);
    step(10);
    EXPECT_LT(crate.transform().position().y, 3.0f);
    step(150);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(crate.get_component<Rigidbody>()->velocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsFixture, FreeFallMatchesGravity) {
    GameObject& ball = engine.create_object("Ball");
    ball.transform().set_position(Vec3(0, 100, 0));
    ball.add_component<SphereCollider>();
    Rigidbody& rb = body(ball, 2.0f);
    step(50);  // one second
    EXPECT_NEAR(rb.velocity().y, -9.81f, 0.05f);
    EXPECT_NEAR(ball.transform().position().y, 100.0f - 0.5f * 9.81f, 0.15f);
}

TEST_F(PhysicsFixture, TransformSetByCodeTeleportsADynamicBodyAtTheNextStep) {
    GameObject& ball = engine.create_object("Ball");
    ball.add_component<SphereCollider>();
    Rigidbody& rb = body(ball);
    rb.set_use_gravity(false);
    rb.set_velocity(Vec3(1, 0, 0));
    step();
    ball.transform().set_position(Vec3(10, 20, 30));
    step();
    EXPECT_NEAR(ball.transform().position().x, 10.02f, 1e-3f);
    EXPECT_NEAR(ball.transform().position().y, 20.0f, 1e-3f);
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-4f);  // the velocity survives
}

TEST_F(PhysicsFixture, KinematicSwitchWorksBothWaysAndFromAKinematicStart) {
    ground();
    for (bool start_kinematic : {false, true}) {
        SCOPED_TRACE(start_kinematic ? "added kinematic" : "added dynamic");
        GameObject& crate = box(start_kinematic ? "K" : "D", Vec3(start_kinematic ? 5.0f : -5.0f, 5, 0), Vec3(1, 1, 1));
        Rigidbody& rb = body(crate, 10.0f, start_kinematic);
        if (!start_kinematic) {
            step(5);
            rb.set_is_kinematic(true);
        }
        const float held = crate.transform().position().y;
        step(25);
        EXPECT_FLOAT_EQ(crate.transform().position().y, held);  // no gravity while kinematic
        // A kinematic body follows its transform.
        crate.transform().set_position(Vec3(crate.transform().position().x, 4, 0));
        step();
        EXPECT_NEAR(rb.position().y, 4.0f, 1e-4f);
        rb.set_is_kinematic(false);
        step(25);
        EXPECT_LT(crate.transform().position().y, 3.5f);  // falls again
        step(150);
        EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);  // and lands on the ground
    }
}

TEST_F(PhysicsFixture, KinematicBodyPushesADynamicOne) {
    ground();
    GameObject& pusher = box("Pusher", Vec3(-3, 1, 0), Vec3(1, 2, 2));
    body(pusher, 1.0f, true);
    GameObject& crate = box("Crate", Vec3(0, 0.5f, 0), Vec3(1, 1, 1));
    body(crate, 1.0f);
    step(10);
    for (int i = 0; i < 100; ++i) {
        pusher.transform().set_position(Vec3(-3.0f + 0.05f * static_cast<float>(i), 1, 0));
        step();
    }
    // The pusher went 5 m: the crate was shoved ahead of it.
    EXPECT_GT(crate.transform().position().x, 1.0f);
}

TEST_F(PhysicsFixture, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float mass;
        float expected_dv;  // from a push of 10 along x, over one step of 0.02 s
    };
    const Case cases[] = {
        {ForceMode::force, 2.0f, 10.0f * 0.02f / 2.0f},
        {ForceMode::acceleration, 2.0f, 10.0f * 0.02f},
        {ForceMode::impulse, 4.0f, 10.0f / 4.0f},
        {ForceMode::velocity_change, 4.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsScene f;
        GameObject& ball = f.engine.create_object("Ball");
        ball.add_component<SphereCollider>();
        Rigidbody& rb = f.body(ball, c.mass);
        rb.set_use_gravity(false);
        f.step();
        rb.add_force(Vec3(10, 0, 0), c.mode);
        f.step();
        EXPECT_NEAR(rb.velocity().x, c.expected_dv, 1e-4f);
    }
}

TEST_F(PhysicsFixture, RelativeForcePushesAlongTheObjectsOwnAxes) {
    GameObject& ball = engine.create_object("Ball");
    ball.transform().set_rotation(quat_from_euler(Vec3(0, 90, 0)));  // facing +x
    ball.add_component<SphereCollider>();
    Rigidbody& rb = body(ball);
    rb.set_use_gravity(false);
    rb.add_relative_force(Vec3(0, 0, 5), ForceMode::velocity_change);
    step();
    EXPECT_NEAR(rb.velocity().x, 5.0f, 1e-4f);
    EXPECT_NEAR(rb.velocity().z, 0.0f, 1e-4f);
}

TEST_F(PhysicsFixture, DragSlowsByItsRatePerSecond) {
    GameObject& ball = engine.create_object("Ball");
    ball.add_component<SphereCollider>();
    Rigidbody& rb = body(ball);
    rb.set_use_gravity(false);
    rb.set_drag(0.5f);
    rb.set_velocity(Vec3(10, 0, 0));
    step(50);
    EXPECT_NEAR(rb.velocity().x, 10.0f * std::exp(-0.5f), 0.05f);
}

TEST_F(PhysicsFixture, FrozenRotationIgnoresTorquesAndOffCentreHits) {
    for (bool frozen : {false, true}) {
        PhysicsScene f;
        GameObject& crate = f.box("Crate", Vec3(0, 0, 0), Vec3(1, 1, 1));
        Rigidbody& rb = f.body(crate, 1.0f);
        rb.set_use_gravity(false);
        if (frozen) rb.set_freeze_rotation(true, true, true);
        rb.add_torque(Vec3(0, 5, 0), ForceMode::impulse);
        rb.add_force_at_position(Vec3(0, 0, 5), Vec3(0.5f, 0, 0), ForceMode::impulse);
        f.step(10);
        if (frozen) {
            EXPECT_NEAR(glm::length(rb.angular_velocity()), 0.0f, 1e-5f);
            EXPECT_NEAR(std::abs(crate.transform().rotation().w), 1.0f, 1e-5f);
        } else {
            EXPECT_GT(glm::length(rb.angular_velocity()), 1.0f);
        }
    }
}

TEST_F(PhysicsFixture, CollidersOnChildrenFormOneBody) {
    ground();
    // A T-shaped body: a wide top on a narrow post. It stands on the post.
    GameObject& root = engine.create_object("T");
    root.transform().set_position(Vec3(0, 3, 0));
    box("Post", Vec3(0, 3, 0), Vec3(0.4f, 2, 0.4f), false, &root);
    box("Top", Vec3(0, 4.25f, 0), Vec3(3, 0.5f, 3), false, &root);
    Rigidbody& rb = body(root, 20.0f);
    step(200);
    // The post's bottom (1 m below the root) rests on the ground; the top stays 1.25 m up.
    EXPECT_NEAR(root.transform().position().y, 1.0f, 0.05f);
    EXPECT_NEAR(root.child("Top")->transform().position().y, 2.25f, 0.05f);
    // The centre of mass is the volume-weighted centre of the two boxes, in the root's axes.
    const float post = 0.4f * 2 * 0.4f, top = 3 * 0.5f * 3;
    EXPECT_NEAR(rb.center_of_mass().y, (0.0f * post + 1.25f * top) / (post + top), 1e-4f);
}

TEST_F(PhysicsFixture, ExplicitCentreOfMassKeepsTheObjectWhereItIs) {
    GameObject& crate = box("Crate", Vec3(1, 2, 3), Vec3(1, 1, 1));
    Rigidbody& rb = body(crate, 1.0f);
    rb.set_use_gravity(false);
    rb.set_center_of_mass(Vec3(0, -0.4f, 0));
    step(3);
    EXPECT_NEAR(glm::length(crate.transform().position() - Vec3(1, 2, 3)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(rb.world_center_of_mass() - Vec3(1, 1.6f, 3)), 0.0f, 1e-4f);
}

// A body reads its pose and scale from its own transform when it is a root and through the
// chain when it is under a parent: moved, turned and rescaled either way, its Bullet body
// follows at the next step.
TEST(BodyPoseSync, BodiesFollowMovesTurnsAndRescalesOfTheirOwnTransformOrTheirParents) {
    struct Case {
        const char* name;
        bool kinematic;
        bool under_parent;
    };
    for (const Case& c : {Case{"kinematic root", true, false}, Case{"dynamic root", false, false},
                          Case{"kinematic child", true, true}, Case{"dynamic child", false, true}}) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        GameObject* rig = c.under_parent ? &s.engine.create_object("Rig") : nullptr;
        // Long along z: a ray 1.5 m to its side meets it only once it has turned.
        GameObject& crate = s.box("Crate", Vec3(0, 5, 0), Vec3(1, 1, 4), false, rig);
        s.body(crate, 1.0f, c.kinematic).set_use_gravity(false);
        s.step();
        Transform& mover = rig ? rig->transform() : crate.transform();
        auto top_at = [&](float x) {
            auto hit = s.world->raycast(Vec3(x, 50, 0), -kUp, 100.0f);
            return hit && &hit->collider->object() == &crate ? std::optional<float>(hit->point.y) : std::nullopt;
        };

        mover.set_position_and_rotation(mover.position() + Vec3(10, 0, 0), quat_from_euler(Vec3(0, 90, 0)));
        s.step();
        ASSERT_NEAR(crate.transform().position().x, 10.0f, 1e-4f);
        auto top = top_at(11.5f);
        ASSERT_TRUE(top);
        EXPECT_NEAR(*top, 5.5f, 1e-3f);

        mover.set_local_scale(Vec3(1, 3, 1));
        s.step();
        const float expected = crate.transform().position().y + 0.5f * crate.transform().lossy_scale().y;
        EXPECT_NEAR(expected, rig ? 16.5f : 6.5f, 1e-4f);  // under the rig its position scales too
        top = top_at(11.5f);
        ASSERT_TRUE(top);
        EXPECT_NEAR(*top, expected, 1e-3f);
        // Nothing moved it since: the dynamic one wrote the same pose back, and stays put.
        s.step(5);
        EXPECT_NEAR(glm::distance(crate.transform().position(), Vec3(10, rig ? 15 : 5, 0)), 0.0f, 1e-4f);
    }
}

TEST_F(PhysicsFixture, StaticColliderFollowsItsTransformAndItsParents) {
    GameObject& parent = engine.create_object("Parent");
    GameObject& wall = box("Wall", Vec3(0, 0, 10), Vec3(4, 4, 1), false, &parent);
    step();
    auto hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    wall.transform().set_position(Vec3(0, 0, 20));
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 19.5f, 1e-3f);
    parent.transform().set_position(Vec3(0, 0, 5));  // only the parent's count moves
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 24.5f, 1e-3f);
    parent.transform().set_local_scale(Vec3(1, 1, 2));  // rescaled: the wall is 2 m thick at z 50
    hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 44.0f, 1e-3f);
}

TEST_F(PhysicsFixture, StaticColliderFollowsDeepParentsAndANewParent) {
    GameObject& town = engine.create_object("Town");
    GameObject& district = engine.create_object("District", &town);
    GameObject& street = engine.create_object("Street", &district);
    GameObject& kerb = engine.create_object("Kerb", &street);
    GameObject& wall = box("Wall", Vec3(0, 0, 10), Vec3(4, 4, 1), false, &kerb);
    GameObject& depot = engine.create_object("Depot");
    depot.transform().set_position(Vec3(0, 0, 30));
    auto distance_ahead = [&] {
        auto hit = world->raycast(Vec3(0, 0, 0), kForward, 100.0f);
        return hit ? hit->distance : -1.0f;
    };
    step();
    EXPECT_NEAR(distance_ahead(), 9.5f, 1e-3f);
    town.transform().set_position(Vec3(0, 0, 5));  // four levels up
    EXPECT_NEAR(distance_ahead(), 14.5f, 1e-3f);
    wall.set_parent(&depot, false);  // same local pose, new parent: z 30 + 10
    EXPECT_NEAR(distance_ahead(), 39.5f, 1e-3f);
    town.transform().set_position(Vec3(0, 0, -50));  // no longer above it
    depot.transform().set_position(Vec3(0, 0, 20));
    EXPECT_NEAR(distance_ahead(), 29.5f, 1e-3f);
    // Moved while out of the world, it comes back where it now stands.
    wall.get_component<BoxCollider>()->set_enabled(false);
    depot.transform().set_position(Vec3(0, 0, 0));
    step();
    wall.get_component<BoxCollider>()->set_enabled(true);
    EXPECT_NEAR(distance_ahead(), 9.5f, 1e-3f);
}

TEST_F(PhysicsFixture, ColliderJoinsABodyAddedLaterAndTurnsStaticWhenItGoes) {
    GameObject& crate = box("Crate", Vec3(0, 5, 0), Vec3(1, 1, 1));
    step(5);
    EXPECT_FLOAT_EQ(crate.transform().position().y, 5.0f);  // static
    Rigidbody& rb = body(crate, 1.0f);
    step(5);
    EXPECT_LT(crate.transform().position().y, 5.0f);  // falls
    EXPECT_EQ(crate.get_component<BoxCollider>()->attached_rigidbody(), &rb);
    engine.destroy(rb);
    step();
    const float y = crate.transform().position().y;
    step(5);
    EXPECT_FLOAT_EQ(crate.transform().position().y, y);
    EXPECT_EQ(crate.get_component<BoxCollider>()->attached_rigidbody(), nullptr);
    EXPECT_TRUE(world->raycast(Vec3(0, 10, 0), -kUp, 20.0f));
}

TEST_F(PhysicsFixture, ResizedColliderIsRebuilt) {
    ground();
    GameObject& crate = box("Crate", Vec3(0, 2, 0), Vec3(1, 1, 1));
    body(crate, 1.0f);
    step(100);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
    crate.get_component<BoxCollider>()->set_size(Vec3(1, 3, 1));
    step(100);
    EXPECT_NEAR(crate.transform().position().y, 1.5f, 0.05f);
}

TEST_F(PhysicsFixture, MeshColliderCarriesBodiesOnItsTriangles) {
    // A ramp mesh: a crate dropped on its slope slides down; one dropped on flat plane rests.
    GameObject& floor = engine.create_object("Floor");
    floor.add_component<MeshFilter>().set_primitive("plane");
    floor.get_component<MeshFilter>()->set_size(Vec3(40, 1, 40));
    floor.add_component<MeshCollider>();
    GameObject& ramp = engine.create_object("Ramp");
    ramp.transform().set_position(Vec3(10, 0, 0));
    MeshFilter& rf = ramp.add_component<MeshFilter>();
    rf.set_primitive("ramp");
    rf.set_size(Vec3(4, 2, 4));
    ramp.add_component<MeshCollider>();
    GameObject& a = engine.create_object("A");
    a.transform().set_position(Vec3(0, 1, 0));
    a.add_component<SphereCollider>().set_radius(0.5f);
    body(a);
    step(100);
    EXPECT_NEAR(a.transform().position().y, 0.5f, 0.03f);
    // The ramp's slope at its middle is 1 m high: a ray from above finds it.
    auto hit = world->raycast(Vec3(10, 5, 0), -kUp, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
    EXPECT_EQ(&hit->collider->object(), &ramp);
    EXPECT_LT(hit->normal.z, -0.3f);  // the slope faces back, down the ramp
    // Changing the mesh changes the collider at the next step.
    rf.set_size(Vec3(4, 4, 4));
    step();
    hit = world->raycast(Vec3(10, 5, 0), -kUp, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
}

TEST_F(PhysicsFixture, CapsuleStandsOnItsEnd) {
    ground();
    GameObject& man = engine.create_object("Man");
    man.transform().set_position(Vec3(0, 2, 0));
    CapsuleCollider& cap = man.add_component<CapsuleCollider>();
    cap.set_radius(0.3f);
    cap.set_height(1.8f);
    cap.set_center(Vec3(0, 0.9f, 0));
    body(man, 80.0f).set_freeze_rotation(true, true, true);
    step(150);
    EXPECT_NEAR(man.transform().position().y, 0.0f, 0.03f);
}

TEST_F(PhysicsFixture, HiddenBodyComesBackAtItsTransformStandingStill) {
    GameObject& ball = engine.create_object("Ball");
    ball.add_component<SphereCollider>();
    Rigidbody& rb = body(ball);
    rb.set_use_gravity(false);
    rb.set_velocity(Vec3(5, 0, 0));
    step(10);
    ball.set_active(false);
    EXPECT_FALSE(rb.in_world());
    ball.transform().set_position(Vec3(0, 50, 0));
    step(10);
    ball.set_active(true);
    step();
    EXPECT_NEAR(glm::length(ball.transform().position() - Vec3(0, 50, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(rb.velocity()), 0.0f, 1e-5f);
}

TEST_F(PhysicsFixture, BodySettingsChangeSafelyWhileItsObjectIsHiddenAndItsColliderGone) {
    GameObject& crate = box("Crate", Vec3(0, 5, 0), Vec3(1, 1, 1));
    Rigidbody& rb = body(crate, 2.0f);
    step(2);
    crate.set_active(false);
    const float y = crate.transform().position().y;
    engine.destroy(*crate.get_component<BoxCollider>());
    step(2);  // the collider and its shape are gone
    rb.set_use_gravity(false);
    rb.set_freeze_rotation(true, false, true);
    rb.set_is_kinematic(true);
    rb.set_is_kinematic(false);
    crate.add_component<SphereCollider>();
    crate.set_active(true);
    step(2);
    EXPECT_TRUE(rb.in_world());
    EXPECT_NEAR(crate.transform().position().y, y, 1e-4f);  // no gravity any more
}
