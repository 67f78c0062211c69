// Merging still scenery: what shares a draw, and the runs of a batch's index list each pass
// draws (all of it lit, with or without the shadow lookup as the sun reaches it, the casters
// into the shadow map, the coarse makes far off).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "app/desktop/static_batches.hpp"
#include "engine/mesh.hpp"

namespace kerb {
namespace {

// A high sun over the front left, as the levels have it: towards it from the ground.
const Vec3 kSun = glm::normalize(Vec3(-0.4f, 1.0f, -0.6f));

// A town block's front as the level prefabs have it: the walls and an awning cast shadows,
// the windows and the shopfront are panels a few centimetres in front of the walls and cast
// none. All untextured, so one batch. Each piece has a red of its own, to tell its triangles
// apart in the batch.
enum Part { kWalls, kWindows, kShopfront, kAwning, kOther };
struct Block : ::testing::Test {
    // In the middle of a square of ground, so the whole block is in it.
    static constexpr Vec3 kMiddle{kBatchCell * 0.5f, 0, kBatchCell * 0.5f};
    Mesh walls = Mesh::box({12, 15, 12});
    Mesh windows = Mesh::box({10.5f, 9, 0.04f});
    Mesh shopfront = Mesh::box({10, 3, 0.04f});
    Mesh awning = Mesh::box({11, 0.2f, 1.6f});

    static BatchPiece piece(const Mesh& m, Vec3 at, bool casts, Part part = kOther) {
        BatchPiece p;
        p.mesh = &m;
        p.model = glm::translate(Mat4(1.0f), kMiddle + at);
        p.casts = casts;
        p.color = {static_cast<float>(part) / 8.0f, 0.5f, 0.5f, 1.0f};
        return p;
    }
    std::vector<BatchPiece> pieces() const {
        // Listed walls first, as a prefab lists them: the batch must still put the panels first.
        return {piece(walls, {0, 7.5f, 0}, true, kWalls), piece(windows, {0, 9, -6.02f}, false, kWindows),
                piece(shopfront, {0, 1.6f, -6.03f}, false, kShopfront), piece(awning, {0, 3.4f, -6.8f}, true, kAwning)};
    }
};

Vec3 position(const StaticBatch& b, std::uint32_t vertex) {
    const float* v = &b.vertices[static_cast<std::size_t>(vertex) * 12];
    return {v[0], v[1], v[2]};
}

// Which piece the triangle at `index` of the index list is of, by its vertices' red.
Part part_of(const StaticBatch& b, std::size_t index) {
    const float red = b.vertices[static_cast<std::size_t>(b.indices[index]) * 12 + 8];
    return static_cast<Part>(std::lround(red * 8.0f));
}
bool is_panel_part(Part p) { return p == kWindows || p == kShopfront; }

Vec3 normal(const StaticBatch& b, std::uint32_t vertex) {
    const float* v = &b.vertices[static_cast<std::size_t>(vertex) * 12];
    return {v[3], v[4], v[5]};
}

// True when no panel's triangle follows a solid thing's in the `count` indices from `first`.
bool panels_lead(const StaticBatch& b, std::size_t first, std::size_t count) {
    bool solid_seen = false;
    for (std::size_t i = first; i < first + count; i += 3) {
        if (is_panel_part(part_of(b, i)) && solid_seen) return false;
        solid_seen = solid_seen || !is_panel_part(part_of(b, i));
    }
    return true;
}

// Checks the run `all` of `b` whose last `away` indices are to be turned from `to_sun`: every
// triangle on the right side of the split, and panels first on each side.
void expect_split_by_sun(const StaticBatch& b, const IndexRange& all, std::uint32_t away, const Vec3& to_sun, const std::string& what) {
    ASSERT_LE(away, all.count) << what;
    const std::uint32_t sunlit = all.count - away;
    for (std::uint32_t i = 0; i < all.count; i += 3) {
        const std::uint32_t* t = &b.indices[all.first + i];
        const bool turned = glm::dot(normal(b, t[0]), to_sun) <= 0 && glm::dot(normal(b, t[1]), to_sun) <= 0 && glm::dot(normal(b, t[2]), to_sun) <= 0;
        EXPECT_EQ(turned, i >= sunlit) << what << ", triangle " << i / 3;
    }
    EXPECT_TRUE(panels_lead(b, all.first, sunlit)) << what << ": the sun's side";
    EXPECT_TRUE(panels_lead(b, all.first + sunlit, away)) << what << ": the side turned from the sun";
}

TEST_F(Block, IsOneDrawWithPanelsFirstOnEachSideOfTheSunAndTheCastersAsOneRun) {
    const std::vector<StaticBatch> batches = plan_static_batches(pieces(), kSun);
    ASSERT_EQ(batches.size(), 1u);
    const StaticBatch& b = batches[0];
    const std::uint32_t all = static_cast<std::uint32_t>((walls.indices.size() + windows.indices.size() + shopfront.indices.size() + awning.indices.size()));
    EXPECT_EQ(b.fine.first, 0u);
    EXPECT_EQ(b.fine.count, all);
    EXPECT_FALSE(b.has_coarse);
    EXPECT_EQ(b.coarse.first, b.fine.first);
    EXPECT_EQ(b.coarse.count, b.fine.count);
    EXPECT_EQ(b.coarse_turned_away, b.fine_turned_away);
    EXPECT_TRUE(b.casts);
    EXPECT_FALSE(b.panel) << "a batch with walls in it is drawn as a solid thing";
    EXPECT_FALSE(b.thin);

    // Panels before everything else on each side of the split, so the walls' pixels behind
    // them are not shaded twice.
    expect_split_by_sun(b, b.fine, b.fine_turned_away, kSun, "fine");
    std::size_t panels = 0;
    for (std::size_t i = 0; i < b.fine.count; i += 3) panels += is_panel_part(part_of(b, i)) ? 3 : 0;
    EXPECT_EQ(panels, windows.indices.size() + shopfront.indices.size());

    // The shadow map draws the walls and the awning, whichever way their faces turn, and
    // nothing else, in one run apart from what is lit.
    EXPECT_EQ(b.shadow.count, walls.indices.size() + awning.indices.size());
    EXPECT_GE(b.shadow.first, b.fine.first + b.fine.count);
    EXPECT_EQ(b.shadow.first + b.shadow.count, b.indices.size());
    for (std::size_t i = b.shadow.first; i < b.shadow.first + b.shadow.count; i += 3)
        EXPECT_FALSE(is_panel_part(part_of(b, i))) << "triangle " << i / 3;
}

// Which faces of the block's four boxes the sun reaches, for suns from several sides: each
// box turns 3 of its 6 faces from a sun over a corner of it, and a face the sun only grazes
// (every upright face under a sun straight overhead) takes no sunlight either.
TEST_F(Block, TheSunSplitsTheTrianglesItReachesFromThoseTurnedFromIt) {
    struct Case {
        const char* name;
        Vec3 to_sun;
        std::size_t away_per_box;  // of each box's 12 triangles
    };
    const Case cases[] = {
        {"over the front left", kSun, 6},
        {"over the back right, the shopfront's side in shade", Vec3(0.5f, 1.0f, 0.7f), 6},
        {"straight overhead", Vec3(0, 2, 0), 10},
        {"low in front", Vec3(0, 0.2f, -1), 8},
    };
    for (const Case& c : cases) {
        const StaticBatch b = plan_static_batches(pieces(), c.to_sun).at(0);
        expect_split_by_sun(b, b.fine, b.fine_turned_away, c.to_sun, c.name);
        std::array<std::size_t, kOther> away{};
        for (std::size_t i = b.fine.first + b.fine.count - b.fine_turned_away; i < b.fine.first + b.fine.count; i += 3) ++away[part_of(b, i)];
        for (std::size_t part = 0; part < kOther; ++part) EXPECT_EQ(away[part], c.away_per_box) << c.name << ", part " << part;
        EXPECT_EQ(b.shadow.count, walls.indices.size() + awning.indices.size()) << c.name << ": the casters whatever the sun";
    }
}

TEST(StaticBatches, AFaceIsTurnedFromTheSunOnlyWhereNoCornerTakesAnySunlight) {
    const Vec3 up{0, 1, 0};
    struct Case {
        const char* name;
        Vec3 a, b, c;
        bool turned;
    };
    const Case cases[] = {
        {"facing it", up, up, up, false},
        {"facing away", -up, -up, -up, true},
        {"grazed", Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(-1, 0, 0), true},
        {"one corner of a round shape lit", -up, -up, glm::normalize(Vec3(1, 0.01f, 0)), false},
        {"at the edge of the lit side", Vec3(1, 0, 0), glm::normalize(Vec3(1, 0.2f, 0)), -up, false},
    };
    for (const Case& c : cases) EXPECT_EQ(turned_from_sun(c.a, c.b, c.c, up), c.turned) << c.name;
}

TEST_F(Block, BakesColoursAndScaledTextureCoordinatesIntoTheVertices) {
    std::vector<BatchPiece> p = pieces();
    p[0].color = {0.75f, 0.7f, 0.6f, 1.0f};
    p[0].uv_scale = {3, 4};
    const StaticBatch b = plan_static_batches(p, kSun).at(0);
    float max_u = 0, max_v = 0;
    int walls_vertices = 0;
    for (std::size_t k = 0; k < b.vertices.size(); k += 12) {
        if (b.vertices[k + 8] != 0.75f) continue;
        ++walls_vertices;
        EXPECT_FLOAT_EQ(b.vertices[k + 9], 0.7f);
        EXPECT_FLOAT_EQ(b.vertices[k + 10], 0.6f);
        EXPECT_FLOAT_EQ(b.vertices[k + 11], 1.0f);
        max_u = std::max(max_u, b.vertices[k + 6]);
        max_v = std::max(max_v, b.vertices[k + 7]);
    }
    EXPECT_EQ(walls_vertices, static_cast<int>(walls.positions.size()));
    EXPECT_FLOAT_EQ(max_u, 3.0f);
    EXPECT_FLOAT_EQ(max_v, 4.0f);
}

// What may and may not share a draw with a wall: only what a draw binds or how it is ordered
// and culled splits a batch.
TEST_F(Block, SplitsByTextureGroundAndSquareOnly) {
    const Mesh marking = Mesh::box({3, 0.02f, 3});
    const Mesh slab = Mesh::box({600, 1, 600});  // the level's ground, centred in the square
    struct Case {
        const char* name;
        BatchPiece other;
        std::size_t batches;
    };
    BatchPiece textured = piece(awning, {0, 3.4f, -6.8f}, true);
    textured.texture = 7;
    BatchPiece coloured = piece(awning, {0, 3.4f, -6.8f}, true);
    coloured.color = {0.7f, 0.2f, 0.2f, 1};
    coloured.uv_scale = {5, 1};
    const Case cases[] = {
        {"a caster", piece(awning, {0, 3.4f, -6.8f}, true), 1},
        {"a panel casting no shadow", piece(windows, {0, 9, -6.02f}, false), 1},
        {"another colour and texture scale", coloured, 1},
        {"the next square of ground", piece(awning, {kBatchCell, 3.4f, 0}, true), 2},
        {"another texture", textured, 2},
        {"a marking on the ground", piece(marking, {0, 0.01f, -8}, false), 2},
        {"the ground slab it stands on", piece(slab, {0, -0.5f, 0}, false), 2},
    };
    for (const Case& c : cases) {
        const std::vector<StaticBatch> batches = plan_static_batches({piece(walls, {0, 7.5f, 0}, true), c.other}, kSun);
        EXPECT_EQ(batches.size(), c.batches) << c.name;
        std::size_t indices = 0;
        for (const StaticBatch& b : batches) indices += b.fine.count;
        EXPECT_EQ(indices, walls.indices.size() + c.other.mesh->indices.size()) << c.name << ": every triangle is drawn once";
    }
    const std::vector<StaticBatch> on_slab = plan_static_batches({piece(walls, {0, 7.5f, 0}, true), piece(slab, {0, -0.5f, 0}, false)}, kSun);
    EXPECT_EQ(std::count_if(on_slab.begin(), on_slab.end(), [](const StaticBatch& b) { return b.flat && !b.thin; }), 1)
        << "the slab is a flat layer of its own, not a solid thing drawn near to far";
}

TEST_F(Block, APanelOnItsOwnAndAFlatMeshCastingNothingAreMarkedSo) {
    const Mesh sign = Mesh::plane(2, 1);  // no thickness at all
    BatchPiece flat = piece(sign, {0, 2, 0}, true);
    flat.model = glm::rotate(flat.model, glm::radians(90.0f), Vec3(1, 0, 0));
    for (const StaticBatch& b : plan_static_batches({piece(windows, {0, 9, -6.02f}, false), flat}, kSun)) {
        EXPECT_TRUE(b.panel);
        EXPECT_FALSE(b.casts) << "a flat mesh cannot shadow anything";
        EXPECT_EQ(b.shadow.count, 0u);
    }
}

// A lamp post and a wall in one batch: far off, the post's coarse make and the wall's own
// triangles, with the wall's vertices shared rather than copied.
TEST_F(Block, TheCoarseRunSwapsInCoarseMakesAndSharesEverythingElse) {
    const Mesh pole = Mesh::cylinder(0.09f, 6, 24), pole_coarse = Mesh::cylinder(0.09f, 6, 10);
    BatchPiece post = piece(pole, {3, 3, -7}, true);
    post.coarse = &pole_coarse;
    std::vector<BatchPiece> p = pieces();
    p.push_back(post);
    const StaticBatch b = plan_static_batches(p, kSun).at(0);
    ASSERT_TRUE(b.has_coarse);
    const std::size_t others = walls.indices.size() + windows.indices.size() + shopfront.indices.size() + awning.indices.size();
    EXPECT_EQ(b.fine.count, others + pole.indices.size());
    EXPECT_EQ(b.coarse.count, others + pole_coarse.indices.size());
    EXPECT_GE(b.coarse.first, b.fine.first + b.fine.count) << "the runs do not overlap";
    EXPECT_EQ(b.indices.size(), b.fine.count + b.coarse.count + b.shadow.count);
    const std::size_t vertices = walls.positions.size() + windows.positions.size() + shopfront.positions.size() + awning.positions.size() +
                                 pole.positions.size() + pole_coarse.positions.size();
    EXPECT_EQ(b.vertices.size(), vertices * 12);

    // Both makes are split by the sun; the round post's triangles that the sun reaches at
    // one corner only stay on its side.
    expect_split_by_sun(b, b.fine, b.fine_turned_away, kSun, "fine");
    expect_split_by_sun(b, b.coarse, b.coarse_turned_away, kSun, "coarse");

    // The shadow map draws the coarse post with the walls and the awning.
    EXPECT_GE(b.shadow.first, b.coarse.first + b.coarse.count);
    EXPECT_EQ(b.shadow.first + b.shadow.count, b.indices.size());
    EXPECT_EQ(b.shadow.count, walls.indices.size() + awning.indices.size() + pole_coarse.indices.size());
    // Every vertex the coarse run and the shadow map use belongs to the coarse post or to a
    // piece without a coarse make: none of the fine post's.
    const auto fine_post_first = static_cast<std::uint32_t>(vertices - pole.positions.size() - pole_coarse.positions.size());
    const auto fine_post_end = fine_post_first + static_cast<std::uint32_t>(pole.positions.size());
    std::set<std::uint32_t> used(b.indices.begin() + b.coarse.first, b.indices.begin() + b.coarse.first + b.coarse.count);
    used.insert(b.indices.begin() + b.shadow.first, b.indices.end());
    for (std::uint32_t v : used) EXPECT_FALSE(v >= fine_post_first && v < fine_post_end) << "vertex " << v;
}

// Triangles face the way their normals point in world space, so culling the back faces keeps
// the faces seen: whether the transform mirrors the mesh or its corners came in the wrong order.
TEST(StaticBatches, TrianglesFaceTheirNormalsWhateverTheTransformAndWinding) {
    Mesh reversed = Mesh::box({1, 2, 3});
    for (std::size_t t = 0; t + 2 < reversed.indices.size(); t += 3) std::swap(reversed.indices[t + 1], reversed.indices[t + 2]);
    const Mesh box = Mesh::box({1, 2, 3});
    struct Case {
        const char* name;
        const Mesh* mesh;
        Mat4 model;
    };
    const Case cases[] = {
        {"as made", &box, glm::translate(Mat4(1.0f), Vec3(5, 1, 5))},
        {"mirrored", &box, glm::scale(glm::translate(Mat4(1.0f), Vec3(5, 1, 5)), Vec3(-1, 1, 1))},
        {"turned and squashed", &box, glm::scale(glm::rotate(Mat4(1.0f), 0.7f, Vec3(0, 1, 0)), Vec3(2, 0.5f, 1))},
        {"wound backwards", &reversed, Mat4(1.0f)},
    };
    for (const Case& c : cases) {
        BatchPiece p;
        p.mesh = c.mesh;
        p.model = c.model;
        const StaticBatch b = plan_static_batches({p}, kSun).at(0);
        ASSERT_EQ(b.fine.count, c.mesh->indices.size()) << c.name;
        for (std::size_t i = 0; i < b.fine.count; i += 3) {
            auto vertex = [&](std::size_t k) { return &b.vertices[static_cast<std::size_t>(b.indices[i + k]) * 12]; };
            const Vec3 p0 = position(b, b.indices[i]), p1 = position(b, b.indices[i + 1]), p2 = position(b, b.indices[i + 2]);
            const Vec3 n = Vec3(vertex(0)[3], vertex(0)[4], vertex(0)[5]);
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f) << c.name;
            EXPECT_GT(glm::dot(glm::cross(p1 - p0, p2 - p0), n), 0.0f) << c.name << ", triangle " << i / 3;
        }
    }
}

// Which part of a batch goes first for a camera looking each way: the one whose faces meet
// the view far less. A house on a street under a sun from the front left: its street wall
// (-x) takes the sun and its end (-z) does not, so looking up the street (+z) the wall, seen
// aslant, goes first and hides the end of the next house; looking down it, the reverse.
TEST(StaticBatches, ThePartWhoseFacesMeetTheViewLessLeads) {
    const Mesh house = Mesh::box({12, 15, 12});
    struct Case {
        const char* name;
        std::vector<float> turns;  // degrees about the upright, one house each
        Vec3 to_sun;
        std::array<Lead, kViewAxes> lead;  // looking along +x, -x, +z, -z
    };
    const Case cases[] = {
        {"a house, the sun on its street wall", {0}, Vec3(-0.6f, 0.7f, 0.4f), {Lead::turned, Lead::sunlit, Lead::sunlit, Lead::turned}},
        {"a house under a sun straight overhead: every wall in the other part", {0}, Vec3(0, 1, 0),
         {Lead::sunlit, Lead::sunlit, Lead::sunlit, Lead::sunlit}},
        // Turned a third of a right angle each way, each house's end meets a camera looking up
        // the street, and the sun from the side lights one end of the two.
        {"two houses turned apart, one end in each part", {30, -30}, Vec3(-1, 1, 0), {Lead::turned, Lead::sunlit, Lead::either, Lead::either}},
    };
    for (const Case& c : cases) {
        std::vector<BatchPiece> pieces;
        for (float turn : c.turns) {
            BatchPiece p;
            p.mesh = &house;
            p.model = glm::rotate(glm::translate(Mat4(1.0f), Vec3(48, 7.5f, 48)), glm::radians(turn), Vec3(0, 1, 0));
            pieces.push_back(p);
        }
        const std::vector<StaticBatch> batches = plan_static_batches(pieces, glm::normalize(c.to_sun));
        ASSERT_EQ(batches.size(), 1u) << c.name;
        for (std::size_t k = 0; k < kViewAxes; ++k) EXPECT_EQ(batches[0].lead[k], c.lead[k]) << c.name << ", looking along axis " << k;
    }
}

TEST(StaticBatches, TheViewAxisIsTheOneNearestTheWayTheCameraLooks) {
    struct Case {
        Vec3 forward;
        Vec3 axis;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}},
        {{0.6f, -0.3f, -0.5f}, {1, 0, 0}},
        {{-0.9f, -0.4f, 0.3f}, {-1, 0, 0}},
        {{0.2f, -0.8f, 0.3f}, {0, 0, 1}},
        {{-0.5f, 0.1f, -0.6f}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const int axis = view_axis(glm::normalize(c.forward));
        ASSERT_GE(axis, 0);
        ASSERT_LT(axis, kViewAxes);
        EXPECT_EQ(kViewAxis[static_cast<std::size_t>(axis)], c.axis) << c.forward.x << ", " << c.forward.y << ", " << c.forward.z;
    }
}

TEST(StaticBatches, LeavesOutPiecesWithoutAValidMesh) {
    Mesh broken = Mesh::box({1, 1, 1});
    broken.indices.push_back(999);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    const Mesh empty;
    BatchPiece a, b, c;
    a.mesh = &broken;
    b.mesh = &empty;
    EXPECT_TRUE(plan_static_batches({a, b, c}, kSun).empty());
}

}  // namespace
}  // namespace kerb
