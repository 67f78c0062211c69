/*
 * Builds triangle meshes for the primitive shapes, and lets a component choose, build and cache
 * one. The shape functions append to a Mesh through shared helpers, which offset their indices by
 * the vertices already there, so a shape can be put together from several parts. MeshFilter's
 * setters only store settings and drop the cached mesh through changed(); mesh() builds again on
 * the next request. It prefers a mesh given to set_mesh, then explicit vertices, then the named
 * primitive.
 */
#include "engine/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/registry.hpp"

namespace kerb {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Appends a flat quad a-b-c-d (counter-clockwise seen from outside) with its own vertices.
void add_quad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // The normal follows the corner order, so listing the corners the other way round turns both
    // the normal and the front face inwards. The four vertices are not shared with other quads,
    // which keeps the edges between faces hard.
    const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const Vec3& p : {a, b, c, d}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
    }
    m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void add_triangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const Vec3& p : {a, b, c}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
    }
    m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(0.5f, 1)});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// A surface of revolution about y: `profile` gives (radius, y, normal radial part, normal y)
// from the bottom pole up; rows share vertices so the normals are smooth.
struct ProfilePoint {
    float r, y, nr, ny;
};
// Makes one row of vertices per profile point and joins neighbouring rows with two triangles per
// segment. Each row has segments + 1 vertices: the last repeats the first position but has u = 1
// instead of 0, so a texture does not run backwards across the seam. With 24 segments and 2 rows
// of radius above 0 that gives 50 vertices and 48 triangles.
void add_revolution(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    const int cols = segments + 1;
    for (std::size_t row = 0; row < profile.size(); ++row) {
        const ProfilePoint& pp = profile[row];
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float sx = std::sin(a), cz = std::cos(a);
            m.positions.emplace_back(pp.r * sx, pp.y, pp.r * cz);
            Vec3 n(pp.nr * sx, pp.ny, pp.nr * cz);
            const float len = glm::length(n);
            // A zero normal cannot be normalised, so the sign of ny picks straight up or straight
            // down.
            m.normals.push_back(len > 0 ? n / len : Vec3(0, pp.ny >= 0 ? 1.0f : -1.0f, 0));
            m.uvs.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                               profile.size() > 1 ? static_cast<float>(row) / static_cast<float>(profile.size() - 1) : 0.0f);
        }
    }
    for (std::size_t row = 0; row + 1 < profile.size(); ++row) {
        for (int s = 0; s < segments; ++s) {
            // With 24 segments a row holds 25 vertices, so segment 3 of row 1 starts at base + 28,
            // and j0, the vertex above it, is 25 further on.
            const std::uint32_t i0 = base + static_cast<std::uint32_t>(row * cols + s);
            const std::uint32_t i1 = i0 + 1;
            const std::uint32_t j0 = i0 + static_cast<std::uint32_t>(cols);
            const std::uint32_t j1 = j0 + 1;
            // Rows go up, columns go round from +z towards +x: along the row, then up, faces
            // outwards. A row at a pole (radius 0) makes one of the pair degenerate.
            if (profile[row].r > 0.0f) m.indices.insert(m.indices.end(), {i0, i1, j0});
            if (profile[row + 1].r > 0.0f) m.indices.insert(m.indices.end(), {i1, j1, j0});
        }
    }
}

// A flat disc at height y facing up (or down).
void add_disc(Mesh& m, float radius, float y, bool up, int segments) {
    // The centre vertex comes first and the rim follows, so rim vertex s is at centre + 1 + s. The
    // disc needs a rim of its own because its normals point along y, while those of a wall it
    // closes point sideways.
    const auto centre = static_cast<std::uint32_t>(m.positions.size());
    const Vec3 n(0, up ? 1.0f : -1.0f, 0);
    m.positions.emplace_back(0, y, 0);
    m.normals.push_back(n);
    m.uvs.emplace_back(0.5f, 0.5f);
    for (int s = 0; s <= segments; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        m.positions.emplace_back(radius * std::sin(a), y, radius * std::cos(a));
        m.normals.push_back(n);
        m.uvs.emplace_back(0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a));
    }
    for (int s = 0; s < segments; ++s) {
        const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(s), b = a + 1;
        // The rim runs from +z towards +x, which is counter-clockwise seen from above; a disc
        // facing down swaps the last two corners to be front-facing from below.
        if (up)
            m.indices.insert(m.indices.end(), {centre, a, b});
        else
            m.indices.insert(m.indices.end(), {centre, b, a});
    }
}
}  // namespace

bool Mesh::valid() const {
    if (normals.size() != positions.size() || uvs.size() != positions.size() || indices.size() % 3 != 0) return false;
    return std::all_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i < positions.size(); });
}

Vec3 Mesh::bounds_min() const {
    if (positions.empty()) return Vec3(0.0f);
    Vec3 lo = positions[0];
    for (const Vec3& p : positions) lo = glm::min(lo, p);
    return lo;
}

Vec3 Mesh::bounds_max() const {
    if (positions.empty()) return Vec3(0.0f);
    Vec3 hi = positions[0];
    for (const Vec3& p : positions) hi = glm::max(hi, p);
    return hi;
}

void Mesh::compute_normals() {
    normals.assign(positions.size(), Vec3(0.0f));
    // An incomplete last triple is left out and a triangle with an index out of range is skipped,
    // so this may also be called on a mesh for which valid() is false.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);  // length = twice the area
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    // A vertex that no triangle uses, or whose triangles cancel out, has a sum of 0 and gets the
    // up direction instead of a division by zero.
    for (Vec3& n : normals) {
        const float len = glm::length(n);
        n = len > 0 ? n / len : Vec3(0, 1, 0);
    }
}

Mesh Mesh::box(const Vec3& size) {
    // Without abs, a negative extent on one axis would mirror the corners and turn the faces
    // inside out.
    const Vec3 h = glm::abs(size) * 0.5f;
    Mesh m;
    // Corners 0 to 3 go round the back and 4 to 7 round the front in the same order, so corner i +
    // 4 lies straight ahead of corner i.
    const Vec3 c[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                       {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    add_quad(m, c[1], c[0], c[3], c[2]);  // back (-z)
    add_quad(m, c[4], c[5], c[6], c[7]);  // front (+z)
    add_quad(m, c[0], c[4], c[7], c[3]);  // left (-x)
    add_quad(m, c[5], c[1], c[2], c[6]);  // right (+x)
    add_quad(m, c[3], c[7], c[6], c[2]);  // top (+y)
    add_quad(m, c[0], c[1], c[5], c[4]);  // bottom (-y)
    return m;
}

Mesh Mesh::cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    const float h = height * 0.5f;
    Mesh m;
    // The wall's two rows have purely radial normals, and the discs bring their own vertices, so
    // the wall shades round while the rims stay sharp.
    add_revolution(m, {{radius, -h, 1, 0}, {radius, h, 1, 0}}, segments);
    add_disc(m, radius, h, true, segments);
    add_disc(m, radius, -h, false, segments);
    return m;
}

Mesh Mesh::sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<ProfilePoint> profile;
    for (int r = 0; r <= rings; ++r) {
        // The angle climbs from -90 degrees at the bottom pole to 90 at the top; with 16 rings
        // each row is 11.25 degrees above the last.
        const float phi = -0.5f * kPi + kPi * static_cast<float>(r) / static_cast<float>(rings);
        const float cr = std::cos(phi), sy = std::sin(phi);
        // The pole radius is written as exactly 0, since the cosine of a rounded half pi need not
        // be 0 and add_revolution tests the radius to leave out degenerate triangles.
        profile.push_back({r == 0 || r == rings ? 0.0f : radius * cr, radius * sy, cr, sy});
    }
    Mesh m;
    add_revolution(m, profile, segments);
    return m;
}

Mesh Mesh::capsule(float radius, float height, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 1);
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5, so the poles lie at
    // y = -1 and 1. A height below twice the radius gives 0, and the result is a sphere of that
    // radius, taller than the height asked for.
    const float straight = std::max(height - 2.0f * radius, 0.0f) * 0.5f;
    std::vector<ProfilePoint> profile;
    // Bottom cap from the pole to the equator, then the top cap from the equator to the pole.
    for (int r = 0; r <= rings; ++r) {
        const float phi = -0.5f * kPi + 0.5f * kPi * static_cast<float>(r) / static_cast<float>(rings);
        profile.push_back({r == 0 ? 0.0f : radius * std::cos(phi), -straight + radius * std::sin(phi), std::cos(phi), std::sin(phi)});
    }
    // The equator appears a second time as the first row here. The band that add_revolution spans
    // between the two equator rows is the capsule's straight wall, so no separate cylinder is
    // needed.
    for (int r = 0; r <= rings; ++r) {
        const float phi = 0.5f * kPi * static_cast<float>(r) / static_cast<float>(rings);
        profile.push_back({r == rings ? 0.0f : radius * std::cos(phi), straight + radius * std::sin(phi), std::cos(phi), std::sin(phi)});
    }
    Mesh m;
    add_revolution(m, profile, segments);
    return m;
}

Mesh Mesh::plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    Mesh m;
    // One more vertex than cells along each side: 2 subdivisions give 3 x 3 = 9 vertices and 8
    // triangles. Neighbouring cells can share vertices because all normals point up.
    const int n = subdivisions + 1;
    for (int iz = 0; iz < n; ++iz) {
        for (int ix = 0; ix < n; ++ix) {
            const float u = static_cast<float>(ix) / static_cast<float>(subdivisions);
            const float v = static_cast<float>(iz) / static_cast<float>(subdivisions);
            m.positions.emplace_back((u - 0.5f) * width, 0.0f, (v - 0.5f) * depth);
            m.normals.emplace_back(0, 1, 0);
            m.uvs.emplace_back(u, v);
        }
    }
    for (int iz = 0; iz < subdivisions; ++iz) {
        for (int ix = 0; ix < subdivisions; ++ix) {
            const auto a = static_cast<std::uint32_t>(iz * n + ix);
            const std::uint32_t b = a + 1, c = a + static_cast<std::uint32_t>(n), d = c + 1;
            // Seen from above (+y) with +x right and +z forward: a, c, d then a, d, b.
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    }
    return m;
}

Mesh Mesh::ramp(const Vec3& size) {
    const Vec3 s = glm::abs(size);
    const float hx = s.x * 0.5f, hz = s.z * 0.5f, y = s.y;
    Mesh m;
    // The footprint is centred but heights start at 0, so the ramp stands on its origin, whereas a
    // box is centred on it. It has no back wall, as the slope meets the base along that edge.
    const Vec3 bl(-hx, 0, -hz), br(hx, 0, -hz), fl(-hx, 0, hz), fr(hx, 0, hz), tl(-hx, y, hz), tr(hx, y, hz);
    add_quad(m, bl, br, fr, fl);  // base, facing down
    add_quad(m, fl, fr, tr, tl);  // front wall (+z)
    add_quad(m, bl, tl, tr, br);  // the slope
    add_triangle(m, bl, fl, tl);  // left side (-x)
    add_triangle(m, br, tr, fr);  // right side (+x)
    return m;
}

// ---- MeshFilter ----

void MeshFilter::changed() {
    // Only this reference is dropped: whoever still holds the old mesh keeps it alive, and can
    // tell from the new revision that it is out of date.
    built_.reset();
    ++revision_;
}

void MeshFilter::set_primitive(const std::string& name) {
    primitive_ = name;
    changed();
}

void MeshFilter::set_size(const Vec3& s) {
    size_ = s;
    changed();
}

void MeshFilter::set_vertices(const std::vector<Vec3>& v) {
    vertices_ = v;
    // A mesh from set_mesh outranks the vertices in mesh(), so it has to go for the new ones to
    // show.
    explicit_.reset();
    changed();
}

void MeshFilter::set_indices(const std::vector<std::int32_t>& i) {
    indices_ = i;
    explicit_.reset();
    changed();
}

void MeshFilter::set_mesh(std::shared_ptr<const Mesh> mesh) {
    // The stored primitive, size, vertices and indices are kept but outranked. They count again
    // once set_vertices or set_indices drops this mesh, or a null pointer is passed here.
    explicit_ = std::move(mesh);
    changed();
}

std::shared_ptr<const Mesh> MeshFilter::mesh() const {
    // The method is const but fills the mutable cache, so the first call after a change does the
    // work and later ones return the same mesh. Vertices and indices set one after the other are
    // therefore only checked together, here.
    if (built_) return built_;
    if (explicit_) return built_ = explicit_;
    // Stays empty when the indices are rejected or the primitive's name is unknown, and is cached
    // like any other result. Vertices without indices pass the check and give positions with no
    // triangles.
    auto m = std::make_shared<Mesh>();
    if (!vertices_.empty()) {
        // Explicit geometry: kept only when every index is in range.
        const bool ok = indices_.size() % 3 == 0 && std::all_of(indices_.begin(), indices_.end(), [&](std::int32_t i) {
                            return i >= 0 && static_cast<std::size_t>(i) < vertices_.size();
                        });
        if (ok) {
            m->positions = vertices_;
            m->indices.assign(indices_.begin(), indices_.end());
            m->compute_normals();
            // Planar uvs from above: terrain textures tile by the metre.
            for (const Vec3& p : m->positions) m->uvs.emplace_back(p.x, p.z);
        }
    } else if (primitive_ == "box") {
        *m = Mesh::box(size_);
    } else if (primitive_ == "cylinder") {
        *m = Mesh::cylinder(size_.x * 0.5f, size_.y);
    } else if (primitive_ == "sphere") {
        *m = Mesh::sphere(size_.x * 0.5f);
    } else if (primitive_ == "capsule") {
        *m = Mesh::capsule(size_.x * 0.5f, size_.y);
    } else if (primitive_ == "plane") {
        *m = Mesh::plane(size_.x, size_.z);
    } else if (primitive_ == "ramp") {
        *m = Mesh::ramp(size_);
    }
    return built_ = std::move(m);
}

// The settings are registered with their setters and not as plain fields, because a direct write
// would skip changed() and leave the old mesh cached.
void register_mesh_types(TypeRegistry& r) {
    r.add<MeshFilter>("MeshFilter")
        .property("primitive", &MeshFilter::primitive, &MeshFilter::set_primitive)
        .property("size", &MeshFilter::size, &MeshFilter::set_size)
        .property("vertices", &MeshFilter::vertices, &MeshFilter::set_vertices)
        .property("indices", &MeshFilter::indices, &MeshFilter::set_indices);
}

}  // namespace kerb
