// Mesh primitives and the MeshFilter component.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/engine.hpp"
#include "engine/mesh.hpp"

using namespace kerb;

namespace {
// Volume enclosed by a closed mesh, positive when its faces wind outwards.
float signed_volume(const Mesh& m) {
    // Each triangle and the origin span a tetrahedron whose signed volume is a · (b × c) / 6.
    // Parts outside the mesh are counted once with each sign and cancel, so the result does not
    // depend on where the origin lies. A single flipped face spoils the sum.
    float v = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3)
        v += glm::dot(m.positions[m.indices[i]], glm::cross(m.positions[m.indices[i + 1]], m.positions[m.indices[i + 2]])) / 6.0f;
    return v;
}
constexpr float kPi = std::numbers::pi_v<float>;
}  // namespace

TEST(MeshPrimitives, AreValidClosedOutwardAndSized) {
    struct Case {
        const char* name;
        Mesh mesh;
        float volume;  // 0: an open surface
        Vec3 lo, hi;
        float tolerance;  // relative, for faceted round shapes
    };
    // The capsule's height includes its caps: with r = 0.5 and h = 2 the straight part is h - 2r =
    // 1 long, giving 0.785 + 0.524 = 1.309. Flat facets lie inside the true curve, so round shapes
    // get 1% of slack; 48 sides cost a cylinder about 0.3%.
    const float r = 0.5f, h = 2.0f;
    const Case cases[] = {
        {"box", Mesh::box(Vec3(2, 3, 4)), 24.0f, {-1, -1.5f, -2}, {1, 1.5f, 2}, 1e-4f},
        {"cylinder", Mesh::cylinder(r, h, 48), kPi * r * r * h, {-r, -1, -r}, {r, 1, r}, 0.01f},
        {"sphere", Mesh::sphere(r, 48, 32), 4.0f / 3.0f * kPi * r * r * r, {-r, -r, -r}, {r, r, r}, 0.01f},
        {"capsule", Mesh::capsule(r, h, 48, 16), kPi * r * r * (h - 2 * r) + 4.0f / 3.0f * kPi * r * r * r, {-r, -1, -r}, {r, 1, r}, 0.01f},
        {"ramp", Mesh::ramp(Vec3(2, 1, 4)), 0.5f * 2 * 1 * 4, {-1, 0, -2}, {1, 1, 2}, 1e-4f},
        {"plane", Mesh::plane(4, 6, 3), 0.0f, {-2, 0, -3}, {2, 0, 3}, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = c.mesh;
        EXPECT_TRUE(m.valid());
        EXPECT_GT(m.triangle_count(), 0u);
        // An open surface encloses nothing, so the plane's 0 skips this check.
        if (c.volume > 0) {
            EXPECT_NEAR(signed_volume(m), c.volume, c.volume * c.tolerance);
        }
        EXPECT_NEAR(glm::length(m.bounds_min() - c.lo), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::length(m.bounds_max() - c.hi), 0.0f, 1e-3f);
        for (const Vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        // Each triangle's winding agrees with its vertices' normals.
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], cc = m.positions[m.indices[i + 2]];
            const Vec3 face = glm::cross(b - a, cc - a);
            // A triangle without area has no facing direction, so its dot product would say
            // nothing about winding.
            if (glm::length(face) < 1e-9f) continue;
            EXPECT_GT(glm::dot(face, m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]]), 0.0f) << i;
        }
    }
    // The plane faces up.
    const Mesh p = Mesh::plane(1, 1);
    // The loop above would accept a plane whose winding and normals both point down, and volume
    // cannot tell either, so the direction is pinned here.
    const Vec3 face = glm::cross(p.positions[p.indices[1]] - p.positions[p.indices[0]], p.positions[p.indices[2]] - p.positions[p.indices[0]]);
    EXPECT_GT(face.y, 0.0f);
}

TEST(MeshFilterComponent, BuildsItsMeshFromSceneFieldsAndCountsChanges) {
    Engine engine;
    const TypeInfo* type = engine.registry().find("MeshFilter");
    ASSERT_NE(type, nullptr);
    GameObject& o = engine.create_object("Thing");
    auto& f = static_cast<MeshFilter&>(o.add_component(*type));
    EXPECT_EQ(f.mesh()->triangle_count(), 12u);  // the default: a unit box
    // The counter is compared and not given an exact value, so how much one field change adds
    // stays open.
    const auto first = f.revision();
    ASSERT_TRUE(type->field("primitive")->set(f, Value("ramp")));
    ASSERT_TRUE(type->field("size")->set(f, Value(Vec3(2, 1, 4))));
    EXPECT_GT(f.revision(), first);
    EXPECT_NEAR(f.mesh()->bounds_max().y, 1.0f, 1e-5f);
    EXPECT_EQ(f.mesh(), f.mesh());  // built once per change

    ASSERT_TRUE(type->field("primitive")->set(f, Value("teapot")));
    EXPECT_EQ(f.mesh()->triangle_count(), 0u);  // unknown names give an empty mesh

    // Explicit terrain: a quad of two triangles; an index out of range empties it instead.
    Value::Array verts{Value(Vec3(0, 0, 0)), Value(Vec3(0, 0, 1)), Value(Vec3(1, 0, 1)), Value(Vec3(1, 0, 0))};
    // The primitive is still "teapot", which alone gives no triangles, so the two counted below
    // come from these arrays. Corners 0, 1, 2 give (0,0,1) × (1,0,1) = (0,1,0), hence the upward
    // normal.
    ASSERT_TRUE(type->field("vertices")->set(f, Value(verts)));
    ASSERT_TRUE(type->field("indices")->set(f, Value(Value::Array{0, 1, 2, 0, 2, 3})));
    ASSERT_EQ(f.mesh()->triangle_count(), 2u);
    EXPECT_TRUE(f.mesh()->valid());
    EXPECT_GT(f.mesh()->normals[0].y, 0.99f);
    // Four vertices allow indices 0 to 3, so 7 must drop the whole mesh, not just one corner.
    ASSERT_TRUE(type->field("indices")->set(f, Value(Value::Array{0, 1, 7})));
    EXPECT_EQ(f.mesh()->triangle_count(), 0u);
}
