// Finding objects: by name, tag and type see active objects only; child access sees all.
#include <gtest/gtest.h>

#include "probe.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {
// Has no hooks; it gives the search by type something to count.
struct Marker : Behaviour {};

// Cars (tag "Cars") with three buses, the middle one hidden; a hidden root; a kept object.
struct World : ::testing::Test {
    Engine engine;
    GameObject* cars = nullptr;
    GameObject* bus[3] = {};
    GameObject* hidden_root = nullptr;
    // Four objects carry a Marker, the three buses and the hidden root, but just Bus1 and Bus3 are
    // active. The hidden root also shares the tag "Cars", so a search that forgot to check
    // activity would give a different count or have a second candidate.
    void SetUp() override {
        cars = &engine.create_object("Cars");
        cars->set_tag("Cars");
        for (int i = 0; i < 3; ++i) {
            bus[i] = &engine.create_object("Bus" + std::to_string(i + 1), cars);
            bus[i]->set_tag("Player");
            bus[i]->add_component<Marker>();
            engine.create_object("body", bus[i]);
        }
        bus[1]->set_active(false);
        hidden_root = &engine.create_object("Hidden");
        hidden_root->set_active(false);
        hidden_root->set_tag("Cars");
        hidden_root->add_component<Marker>();
    }
};
}  // namespace

// A plain name matches at any depth, while a name with a slash is a path from a root, with or
// without a leading slash. That is why "Bus3" under "Cars" cannot begin a path.
TEST_F(World, FindByNameSeesActiveObjectsOnly) {
    EXPECT_EQ(engine.find("Bus1"), bus[0]);
    EXPECT_EQ(engine.find("Bus2"), nullptr);
    EXPECT_EQ(engine.find("Hidden"), nullptr);
    EXPECT_EQ(engine.find("body"), bus[0]->child("body")) << "the first in hierarchy order";
    EXPECT_EQ(engine.find("Cars/Bus3/body"), bus[2]->child(std::size_t{0}));
    EXPECT_EQ(engine.find("/Cars/Bus3"), bus[2]);
    EXPECT_EQ(engine.find("Cars/Bus2/body"), nullptr) << "paths do not pass through hidden objects";
    EXPECT_EQ(engine.find("Bus3/body"), nullptr) << "a path starts at a root";
}

TEST_F(World, FindByTagAndTypeSkipHiddenObjects) {
    EXPECT_EQ(engine.find_with_tag("Cars"), cars);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The result comes in hierarchy order, without the hidden Bus2.
    EXPECT_EQ(engine.find_objects_with_tag("Player"), (std::vector<GameObject*>{bus[0], bus[2]}));
    EXPECT_EQ(engine.find_objects_of_type<Marker>().size(), 2u);
    // Hiding the parent takes Bus1 and Bus3 out of the search although their own flags stay set.
    // The other holder of the tag and of a Marker was hidden already, so nothing is left to find.
    cars->set_active(false);
    EXPECT_EQ(engine.find_with_tag("Cars"), nullptr);
    EXPECT_EQ(engine.find_object_of_type<Marker>(), nullptr);
}

// Indices count hidden children, so Bus2 keeps index 1. A path given to child() starts at that
// object and may pass through hidden ones, unlike a path given to find(). An index past the end or
// an unknown name gives null.
TEST_F(World, ChildAccessSeesHiddenChildren) {
    EXPECT_EQ(cars->child_count(), 3u);
    EXPECT_EQ(cars->child(1), bus[1]);
    EXPECT_EQ(cars->child("Bus2"), bus[1]);
    EXPECT_EQ(cars->child("Bus2/body"), bus[1]->child(std::size_t{0}));
    EXPECT_EQ(cars->child(7), nullptr);
    EXPECT_EQ(cars->child("Nope"), nullptr);
}

TEST_F(World, ChildrenKeepTheirOrderAndDetachMakesARoot) {
    bus[0]->set_parent(cars);  // same parent: nothing moves
    EXPECT_EQ(cars->child(0), bus[0]);
    // The remaining children close up: Bus2 moves from index 1 to 0 and Bus3 from 2 to 1.
    bus[0]->detach();
    EXPECT_EQ(bus[0]->parent(), nullptr);
    EXPECT_EQ(cars->child(0), bus[1]);
    EXPECT_EQ(cars->child(1), bus[2]);
    EXPECT_EQ(engine.find("/Bus1"), bus[0]);
    // A cycle is refused.
    cars->set_parent(bus[2]);
    EXPECT_EQ(cars->parent(), nullptr);
}

// The new parent is not turned or scaled, so the local position is a plain difference: (10, 0, 5)
// - (1, 2, 3) = (9, -2, 2).
TEST_F(World, ReparentingUnderAHiddenParentHidesAndKeepsTheWorldPose) {
    bus[0]->transform().set_position({10, 0, 5});
    hidden_root->transform().set_position({1, 2, 3});
    bus[0]->set_parent(hidden_root);
    EXPECT_FALSE(bus[0]->active_in_hierarchy());
    EXPECT_NEAR(glm::distance(bus[0]->transform().position(), Vec3(10, 0, 5)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(bus[0]->transform().local_position(), Vec3(9, -2, 2)), 0.0f, 1e-5f);
}

TEST(Transforms, WorldAndLocalPoseThroughParents) {
    Engine engine;
    GameObject& parent = engine.create_object("p");
    GameObject& child = engine.create_object("c", &parent);
    parent.transform().set_position({0, 0, 10});
    parent.transform().set_euler_angles({0, 90, 0});
    // Two units along the parent's forward axis, which points to world +x, added to the parent's
    // (0, 0, 10), give (2, 0, 10).
    child.transform().set_local_position({0, 0, 2});
    // Yaw 90 turns the parent's forward (+z) to +x.
    EXPECT_NEAR(glm::distance(child.transform().position(), Vec3(2, 0, 10)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(child.transform().forward(), Vec3(1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(child.transform().right(), Vec3(0, 0, -1)), 0.0f, 1e-5f);
    EXPECT_NEAR(child.transform().euler_angles().y, 90.0f, 1e-3f);
    // The setter has to go back through the parent's pose. The offset from the parent is (0, 5,
    // -10), which in its turned axes is the local position (10, 5, 0).
    child.transform().set_position({0, 5, 0});
    EXPECT_NEAR(glm::distance(child.transform().position(), Vec3(0, 5, 0)), 0.0f, 1e-5f);
}

// Setting both at once is the movers' way: the same local pose as setting them one after the
// other, a unit rotation from any quaternion, and one change that marks a watched transform.
TEST(Transforms, PositionAndRotationTogetherMatchSettingThemApartAsOneChange) {
    // A root's local pose is its world pose; under the turned parent both routes must also convert
    // into the parent's space.
    for (bool under_parent : {false, true}) {
        SCOPED_TRACE(under_parent ? "under a turned parent" : "a root");
        Engine engine;
        GameObject& parent = engine.create_object("p");
        parent.transform().set_position({3, 0, -2});
        parent.transform().set_euler_angles({0, 30, 10});
        GameObject& apart = engine.create_object("apart", under_parent ? &parent : nullptr);
        GameObject& together = engine.create_object("together", under_parent ? &parent : nullptr);
        const Vec3 p(1, 2, 3);
        const Quat q = quat_from_euler({5, 80, 0}) * 2.0f;  // not unit length
        apart.transform().set_position(p);
        apart.transform().set_rotation(q);
        Transform& t = together.transform();
        t.watch();
        // Compared as a difference, since creating and parenting the object may have counted
        // already.
        const std::uint32_t before = t.change_count();
        t.set_position_and_rotation(p, q);
        EXPECT_EQ(t.change_count(), before + 1);
        EXPECT_TRUE(t.moved());
        // Compared exactly, not within a tolerance: the combined setter must give the very same
        // numbers as the two separate ones.
        EXPECT_EQ(t.local_position(), apart.transform().local_position());
        EXPECT_EQ(t.local_rotation(), apart.transform().local_rotation());
        EXPECT_NEAR(glm::length(t.local_rotation()), 1.0f, 1e-6f);
        EXPECT_NEAR(glm::distance(t.position(), p), 0.0f, 1e-5f);
        t.unwatch();
    }
}

struct EulerCase {
    Vec3 degrees;
};
class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};
// Compares rotations, not angles, because different triples can describe the same turn. A
// quaternion and its negative are also the same rotation, hence the absolute value of the dot
// product.
TEST_P(EulerRoundTrip, DegreesSurviveAQuaternion) {
    const Vec3 in = GetParam().degrees;
    const Vec3 out = euler_from_quat(quat_from_euler(in));
    const Quat a = quat_from_euler(in), b = quat_from_euler(out);
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << out.x << " " << out.y << " " << out.z;
}
// At a pitch of 90 degrees yaw and roll turn about the same axis, so {90, 45, 0} may come back
// with its angles shared out differently. 89.9 comes close to that case without reaching it.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{{0, 0, 0}}, EulerCase{{10, 20, 30}}, EulerCase{{-45, 180, 5}},
                                           EulerCase{{89.9f, 0, 0}}, EulerCase{{90, 45, 0}}, EulerCase{{0, 270, -90}}));
