// Engine components the game reads and writes: cameras, animation parameters, lens flares,
// 3-D text and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/animator.hpp"
#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "engine/light.hpp"
#include "engine/text_3d.hpp"

using namespace kerb;

namespace {
// The defaults let a case name just what it is about: {2} is an enabled, untagged camera of depth
// 2 on an active object. "enabled" belongs to the component, "active" to its object.
struct CameraSpec {
    float depth;
    bool enabled = true;
    bool active = true;
    const char* tag = "Untagged";
};
// The two answers are kept apart because they follow different rules: "active" goes by depth,
// "main" by tag.
struct ActiveCameraCase {
    const char* name;
    std::vector<CameraSpec> cameras;
    int active;  // index into cameras, -1 for none
    int main;    // the same for main_camera
};
class ActiveCamera : public ::testing::TestWithParam<ActiveCameraCase> {};
}  // namespace

TEST_P(ActiveCamera, HighestDepthAmongEnabledCamerasOnActiveObjects) {
    Engine engine;
    // Filled in list order, so that an index in the case picks out the camera made from that
    // entry.
    std::vector<Camera*> cams;
    GameObject* previous_root = nullptr;
    for (std::size_t i = 0; i < GetParam().cameras.size(); ++i) {
        const CameraSpec& s = GetParam().cameras[i];
        // Alternate roots and children of the root before, so nesting takes part while the
        // hierarchy order stays the list order.
        GameObject& o = engine.create_object("cam" + std::to_string(i), i % 2 ? previous_root : nullptr);
        // Odd entries become children of the even one before them. An inactive entry at an even
        // index would therefore hide the next camera as well; the one inactive entry in the table
        // is at index 1, where it hides just itself.
        if (i % 2 == 0) previous_root = &o;
        o.set_tag(s.tag);
        Camera& c = o.add_component<Camera>();
        c.depth = s.depth;
        c.set_enabled(s.enabled);
        o.set_active(s.active);
        cams.push_back(&c);
    }
    const int a = GetParam().active, m = GetParam().main;
    EXPECT_EQ(active_camera(engine), a < 0 ? nullptr : cams[static_cast<std::size_t>(a)]);
    EXPECT_EQ(main_camera(engine), m < 0 ? nullptr : cams[static_cast<std::size_t>(m)]);
}

// In MainIsByTagNotDepth the untagged camera of depth 9 is active while the tagged one of depth 0
// is main. In DisabledMainIsNotMain the search passes over the first tagged camera and settles on
// the second. The case names become test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, ActiveCamera,
    ::testing::Values(
        ActiveCameraCase{"None", {}, -1, -1},
        ActiveCameraCase{"HigherDepthWins", {{0}, {2}, {1}}, 1, -1},
        ActiveCameraCase{"DisabledIsSkipped", {{0}, {5, false}, {1}}, 2, -1},
        ActiveCameraCase{"InactiveObjectIsSkipped", {{0}, {5, true, false}, {1, true, true, "MainCamera"}}, 2, 2},
        ActiveCameraCase{"TieGoesToTheFirstInHierarchyOrder", {{3}, {3}}, 0, -1},
        ActiveCameraCase{"NegativeDepthsCount", {{-2}, {-1}}, 1, -1},
        ActiveCameraCase{"OnlyDisabled", {{1, false}}, -1, -1},
        ActiveCameraCase{"MainIsByTagNotDepth", {{0, true, true, "MainCamera"}, {9}}, 1, 0},
        ActiveCameraCase{"DisabledMainIsNotMain", {{0, false, true, "MainCamera"}, {1, true, true, "MainCamera"}}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The field of view is left at its default, which the top-edge check takes to be 60 degrees: 10
// units ahead, the edge lies 10 * tan(30) = 5.77 units above the axis.
TEST(Camera, ProjectionAndViewPutForwardPointsOnScreen) {
    Engine engine;
    GameObject& o = engine.create_object("cam");
    o.transform().set_position({10, 2, 0});
    o.transform().set_euler_angles({0, 90, 0});  // looking along +x
    Camera& c = o.add_component<Camera>();
    const Mat4 pv = c.projection(16.0f / 9.0f) * c.view();
    // Divides by w as the graphics pipeline does, but hands back the clip-space w too. Its sign is
    // what tells a point ahead from one behind, which the divided coordinates alone do not show.
    const auto ndc = [&](Vec3 world) {
        const Vec4 clip = pv * Vec4(world, 1);
        return Vec4(Vec3(clip) / clip.w, clip.w);
    };
    const Vec4 ahead = ndc({20, 2, 0});
    EXPECT_GT(ahead.w, 0);
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    // Between -1 and 1 in depth means the point lies between the near and far planes.
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    EXPECT_LT(ndc({0, 2, 0}).w, 0) << "behind the camera";
    EXPECT_GT(ndc({20, 2, -1}).x, 0) << "-z is on the right when facing +x";
    EXPECT_GT(ndc({20, 3, 0}).y, 0) << "up is up";
    // 60 degrees vertically: a point at 30 degrees above the axis sits on the top edge.
    EXPECT_NEAR(ndc({20, 2 + 10 * std::tan(glm::radians(30.0f)), 0}).y, 1, 1e-4);
    // A zero angle, a negative near plane and, below, a zero aspect ratio would each upset a plain
    // perspective formula, which divides by the aspect and by the tangent of half the angle.
    c.field_of_view = 0;
    c.near_clip = -1;
    const Mat4 odd = c.projection(0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(odd[i][j])) << "degenerate settings give no NaNs";
}

// A name holds one value of one kind at a time. Reading it as another kind gives that kind's
// default rather than a conversion, so after set_float("walk", 1.0f) the bool "walk" reads false.
TEST(Animator, ParametersByNameAndKind) {
    Engine engine;
    Animator& a = engine.create_object("Passenger").add_component<Animator>();
    EXPECT_FALSE(a.get_bool("walk")) << "unset reads false";
    EXPECT_EQ(a.get_int("state"), 0);
    EXPECT_EQ(a.get_float("blend"), 0.0f);
    // The get_bool above asked for this very name; reading must not create the parameter.
    EXPECT_FALSE(a.has_parameter("walk"));
    a.set_bool("walk", true);
    a.set_int("state", 3);
    a.set_float("blend", 0.25f);
    EXPECT_TRUE(a.get_bool("walk"));
    EXPECT_EQ(a.get_int("state"), 3);
    EXPECT_EQ(a.get_float("blend"), 0.25f);
    EXPECT_TRUE(a.has_parameter("walk"));
    EXPECT_FALSE(a.get_bool("Walk")) << "names are case-sensitive";
    EXPECT_EQ(a.get_int("walk"), 0) << "read as another kind: that kind's default";
    a.set_float("walk", 1.0f);
    EXPECT_FALSE(a.get_bool("walk")) << "setting with another kind changes the parameter's kind";
    EXPECT_EQ(a.get_float("walk"), 1.0f);
}

TEST(Animator, SpeedDefaultsToOneAndIsNeverNegative) {
    Engine engine;
    Animator& a = engine.create_object("Figure").add_component<Animator>();
    EXPECT_EQ(a.speed(), 1.0f);
    // Goes through the registered field, as scene data does, to show that it reaches the same
    // value that speed() reads.
    const FieldInfo* speed = engine.registry().find("Animator")->field("speed");
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(speed->set(a, Value(0.15f)));
    EXPECT_FLOAT_EQ(a.speed(), 0.15f);
    // A negative speed is held at 0, so -2 stops the animation rather than playing it backwards.
    a.set_speed(-2);
    EXPECT_EQ(a.speed(), 0.0f);
}

TEST(Components, RegisteredUnderTheirSceneNamesWithTheirFields) {
    Engine engine;
    // These are the names scene data uses, which can differ from the C++ ones: "TextMesh" is
    // Text3D and "fieldOfView" is field_of_view. Renaming an entry would break the scenes that
    // mention it.
    const std::vector<std::pair<const char*, std::vector<const char*>>> types = {
        {"Camera", {"fieldOfView", "nearClipPlane", "farClipPlane", "depth", "backgroundColor", "enabled"}},
        {"Animator", {"speed", "enabled"}},
        {"LensFlare", {"brightness", "color", "enabled"}},
        {"TextMesh", {"text", "characterSize", "color", "anchor", "enabled"}},
        {"Light", {"color", "intensity", "ambientColor", "enabled"}},
    };
    for (const auto& [name, fields] : types) {
        const TypeInfo* t = engine.registry().find(name);
        // Fatal, because the checks below dereference t.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_FALSE(t->is_behaviour) << name;
        ASSERT_TRUE(t->create) << name;
        for (const char* f : fields) EXPECT_NE(t->field(f), nullptr) << name << "." << f;
    }
}

TEST(Components, SceneFieldsReachTheMembers) {
    Engine engine;
    GameObject& o = engine.create_object("Clock");
    // Reuses the component if the object already has one, so that several fields set on "TextMesh"
    // land on the same instance. The type and field must be registered names, as both lookups are
    // dereferenced directly.
    auto set = [&](const char* type, const char* field, const Value& v) {
        const TypeInfo* t = engine.registry().find(type);
        Component* c = o.get_component(*t);
        if (!c) c = &o.add_component(*t);
        return t->field(field)->set(*c, v);
    };
    EXPECT_TRUE(set("TextMesh", "text", Value("02:30")));
    // A scene gives the anchor as a number, and 4 has to arrive as middle_center. Reordering the
    // enumerators would change what existing scenes mean.
    EXPECT_TRUE(set("TextMesh", "anchor", Value(std::int32_t{4})));
    // A whole number is accepted for a float field and read back as 75.0f, whereas a number for a
    // text field is refused below.
    EXPECT_TRUE(set("Camera", "fieldOfView", Value(75)));
    EXPECT_TRUE(set("LensFlare", "brightness", Value(0.5f)));
    EXPECT_TRUE(set("Light", "intensity", Value(1.5f)));
    EXPECT_FALSE(set("TextMesh", "text", Value(3))) << "wrong kind is refused";
    // Still the first text: the refused write of 3 left the member as it was.
    EXPECT_EQ(o.get_component<Text3D>()->text, "02:30");
    EXPECT_EQ(o.get_component<Text3D>()->anchor, TextAlign::middle_center);
    EXPECT_EQ(o.get_component<Camera>()->field_of_view, 75.0f);
    EXPECT_EQ(o.get_component<LensFlare>()->brightness, 0.5f);
    EXPECT_EQ(o.get_component<Light>()->intensity, 1.5f);
}
