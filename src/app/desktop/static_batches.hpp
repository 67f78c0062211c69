#pragma once
// Merging still scenery into batches, on the processor side: which pieces share a draw, their
// vertices baked into world space, and the ranges of one index list each pass draws. The
// renderer uploads the result; nothing here touches OpenGL, so it is tested without a window.
//
// Software OpenGL pays for every draw and every change of state between draws, so a batch
// holds everything of one texture in one square of the ground, whatever else tells its pieces
// apart: which pieces cast shadows, which are panels, which have a coarse make, which faces
// are turned from the sun, are ranges of the batch's one index list rather than batches of
// their own.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

struct Mesh;

/// Objects no thicker than this lie on the ground (roads, markings, bays), metres.
inline constexpr float kThinObject = 0.1f;
/// Solid things this many times as wide as high lie flat too when it comes to the order of
/// drawing (the ground slab): drawn as a layer under the thin things, not near to far among
/// the houses it lies under.
inline constexpr float kFlatRatio = 20.0f;
/// True for a world box `height` metres high, `radius` half its diagonal, no thicker than
/// kThinObject or kFlatRatio times as wide as it is high.
bool lies_flat(float height, float radius);
/// True for a mesh's box `lo`..`hi` with no thickness along some axis (a plane): it cannot
/// shadow anything.
bool has_no_thickness(const Vec3& lo, const Vec3& hi);
/// Appends `m`'s triangles to `out`, their vertices numbered from `base`, each turned to face
/// the way its normals point (`positions` and `normals` of `m`'s vertices, in the space the
/// triangles are drawn in), whatever order its corners came in and whether a transform
/// mirrors: so the far sides of shapes can be skipped.
void append_facing_triangles(std::vector<std::uint32_t>& out, const Mesh& m, std::uint32_t base, const std::vector<Vec3>& positions,
                             const std::vector<Vec3>& normals);
/// Side of the squares of ground still scenery is merged by, metres: small enough for whole
/// squares to fall out of view, large enough to keep the draws few. At 48 m, Level4's
/// streets gave 102 draws a frame against 66 at 96 m, and its frames (and Level1's) were
/// the slower in every run of the two side by side.
inline constexpr float kBatchCell = 96.0f;

/// The world box around the box `lo`..`hi` in the axes `m` maps to world.
void world_bounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& out_lo, Vec3& out_hi);

/// True for a mesh under kThinObject thick along one of its own axes, as its object's
/// transform scales it (`lo`, `hi`: the mesh's bounds in its own axes).
bool is_panel(const Mat4& model, const Vec3& lo, const Vec3& hi);

/// One still piece of scenery: its mesh in its own axes and what of its look is baked into
/// the merged vertices. The meshes are read during `plan_static_batches` only.
struct BatchPiece {
    const Mesh* mesh = nullptr;    ///< the shape; indices three per triangle
    bool has_uvs = true;           ///< false: texture coordinates from the ground plan (x, z) / 4
    const Mesh* coarse = nullptr;  ///< the same shape with fewer triangles, far off and in shadows (null: none)
    bool coarse_has_uvs = true;
    Mat4 model{1.0f};              ///< own axes to world
    Color color{1, 1, 1, 1};       ///< baked into the vertex colours
    Vec2 uv_scale{1, 1};
    std::uint32_t texture = 0;     ///< 0: untextured
    bool casts = true;             ///< draws into the shadow map (a flat mesh never does)
};

/// A run of a batch's index list: `count` indices from `first`.
struct IndexRange {
    std::uint32_t first = 0, count = 0;
};

/// Ways a camera looks along the ground, for `StaticBatch::lead`.
inline constexpr int kViewAxes = 4;
inline constexpr std::array<Vec3, kViewAxes> kViewAxis{Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
/// The one of kViewAxis nearest the way a camera looking along `view_forward` looks.
int view_axis(const Vec3& view_forward);
/// Which of a batch's two parts (see `StaticBatch`) to draw first.
enum class Lead : std::uint8_t { either, sunlit, turned };

/// One merged draw. Vertices are 12 floats: world position, world normal (unit), texture
/// coordinates (scaled), colour. Triangles face the way their normals point in world space.
/// The index list holds the fine triangles, then, when some piece has a coarse make, the
/// coarse ones: the same pieces with their coarse makes, sharing the vertices of the others;
/// then the shadow casters' triangles once more, as the shadow map draws them.
/// Each of the fine and the coarse runs holds the triangles the sun reaches, then those turned
/// from it: the lighting is worked out per vertex, so where every corner's normal is turned
/// from the sun the sun adds nothing and a shadow lookup there changes nothing. Within each,
/// panels come before solid things, so a window is drawn before the wall it hangs on (a face
/// of a window faces the way its wall does) and the wall's pixels behind it are not shaded.
struct StaticBatch {
    std::uint32_t texture = 0;
    bool thin = false;        ///< everything is thinner than kThinObject: drawn after solid things
    bool flat = false;        ///< not thin, but flat (see `lies_flat`) and wider than a square: the ground slab
    bool panel = false;       ///< every piece is a panel (see `is_panel`)
    bool casts = false;       ///< some piece casts a shadow
    bool has_coarse = false;  ///< `coarse` differs from `fine`
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};  ///< world bounds
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    IndexRange fine, coarse;  ///< `coarse` equals `fine` without coarse makes
    /// The last this many indices of `fine` and of `coarse` are the triangles turned from the sun.
    std::uint32_t fine_turned_away = 0, coarse_turned_away = 0;
    IndexRange shadow;        ///< the casters' triangles, of their coarse makes where they have one
    /// For a camera looking along each of kViewAxis, the part to draw first: the one with far
    /// less of its faces turned to meet the view. Down a street the walls along it, seen
    /// aslant, hide most of the ends of the houses further on, which face the camera; the
    /// sun may put the two in different parts.
    std::array<Lead, kViewAxes> lead{};
};

/// True for a triangle whose corners' normals `a`, `b`, `c` are all turned from `to_sun` (the
/// direction towards the sun): lit per vertex, it takes no sunlight anywhere.
bool turned_from_sun(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& to_sun);

/// Merges `pieces` by texture, by being thin, the ground slab or neither, and by the square of side `cell`
/// metres their centre falls in; batches in a fixed order of those keys. `to_sun` (towards the
/// sun, any length) splits each batch's triangles into those it reaches and those turned from
/// it. Pieces with an invalid mesh are left out.
std::vector<StaticBatch> plan_static_batches(const std::vector<BatchPiece>& pieces, const Vec3& to_sun, float cell = kBatchCell);

}  // namespace kerb
