#include "app/desktop/static_batches.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/mesh.hpp"

namespace kerb {

void world_bounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& out_lo, Vec3& out_hi) {
    out_lo = Vec3(1e30f);
    out_hi = Vec3(-1e30f);
    for (int c = 0; c < 8; ++c) {
        const Vec3 p{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
        const Vec3 w = Vec3(m * Vec4(p, 1));
        out_lo = glm::min(out_lo, w);
        out_hi = glm::max(out_hi, w);
    }
}

bool is_panel(const Mat4& model, const Vec3& lo, const Vec3& hi) {
    const Vec3 extent = hi - lo;
    const float x = extent.x * glm::length(Vec3(model[0])), y = extent.y * glm::length(Vec3(model[1])), z = extent.z * glm::length(Vec3(model[2]));
    return std::min({x, y, z}) < kThinObject;
}

bool lies_flat(float height, float radius) { return height < kThinObject || height * kFlatRatio < radius; }

bool has_no_thickness(const Vec3& lo, const Vec3& hi) {
    const Vec3 extent = hi - lo;
    return std::min({extent.x, extent.y, extent.z}) < 0.01f;
}

void append_facing_triangles(std::vector<std::uint32_t>& out, const Mesh& m, std::uint32_t base, const std::vector<Vec3>& positions,
                             const std::vector<Vec3>& normals) {
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        std::uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
        const Vec3 face = glm::cross(positions[i1] - positions[i0], positions[i2] - positions[i0]);
        if (glm::dot(face, normals[i0] + normals[i1] + normals[i2]) < 0) std::swap(i1, i2);
        out.insert(out.end(), {base + i0, base + i1, base + i2});
    }
}

int view_axis(const Vec3& view_forward) {
    int best = 0;
    for (int k = 1; k < kViewAxes; ++k)
        if (glm::dot(view_forward, kViewAxis[static_cast<std::size_t>(k)]) > glm::dot(view_forward, kViewAxis[static_cast<std::size_t>(best)])) best = k;
    return best;
}

bool turned_from_sun(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& to_sun) {
    return glm::dot(a, to_sun) <= 0 && glm::dot(b, to_sun) <= 0 && glm::dot(c, to_sun) <= 0;
}

namespace {

// The runs of a batch's fine and of its coarse triangles, in drawing order.
enum Run { kSunlitPanel, kSunlitSolid, kTurnedPanel, kTurnedSolid, kRuns };
using Runs = std::array<std::vector<std::uint32_t>, kRuns>;

struct Builder {
    StaticBatch batch;
    Runs fine, coarse;
    std::vector<std::uint32_t> casters;
};

// Appends `m`'s vertices in world space; the first vertex's number comes back.
std::uint32_t append_vertices(Builder& b, const BatchPiece& p, const Mesh& m, bool has_uvs, std::vector<Vec3>& world, std::vector<Vec3>& normals) {
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(p.model)));
    const auto base = static_cast<std::uint32_t>(b.batch.vertices.size() / 12);
    world.resize(m.positions.size());
    normals.resize(m.positions.size());
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        world[i] = Vec3(p.model * Vec4(m.positions[i], 1));
        const Vec3 n = normal_matrix * m.normals[i];
        const float len = glm::length(n);
        normals[i] = len > 0 ? n / len : Vec3(0, 1, 0);
        const Vec2 uv = (has_uvs ? m.uvs[i] : Vec2(world[i].x, world[i].z) * 0.25f) * p.uv_scale;
        b.batch.vertices.insert(b.batch.vertices.end(), {world[i].x, world[i].y, world[i].z, normals[i].x, normals[i].y, normals[i].z, uv.x, uv.y,
                                                         p.color.r, p.color.g, p.color.b, p.color.a});
    }
    return base;
}

// Deals `triangles` (numbered from `base`, `normals` theirs from there) out to the sunlit and
// the turned-away run of a panel or of a solid thing.
void split_by_sun(Runs& runs, const std::vector<std::uint32_t>& triangles, std::uint32_t base, const std::vector<Vec3>& normals, bool panel,
                  const Vec3& to_sun) {
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Vec3& a = normals[triangles[t] - base];
        const Vec3& b = normals[triangles[t + 1] - base];
        const Vec3& c = normals[triangles[t + 2] - base];
        const Run run = turned_from_sun(a, b, c, to_sun) ? (panel ? kTurnedPanel : kTurnedSolid) : (panel ? kSunlitPanel : kSunlitSolid);
        runs[run].insert(runs[run].end(), triangles.begin() + static_cast<std::ptrdiff_t>(t), triangles.begin() + static_cast<std::ptrdiff_t>(t) + 3);
    }
}

// A face meets a camera looking along an axis when its normal is within 45 degrees of the
// opposite way.
constexpr float kMeetsView = -0.7071f;
// One part leads when the other has over this many times its area of faces meeting the view.
constexpr float kLeadRatio = 2.0f;

// Area of the faces of `range` of `indices` that meet a camera looking along each of kViewAxis,
// square metres (`vertices` as a batch has them).
std::array<float, kViewAxes> area_meeting_view(const std::vector<float>& vertices, const std::vector<std::uint32_t>& indices, std::size_t first, std::size_t end) {
    std::array<float, kViewAxes> area{};
    auto at = [&](std::uint32_t v) { return Vec3(vertices[v * 12u], vertices[v * 12u + 1], vertices[v * 12u + 2]); };
    for (std::size_t t = first; t + 2 < end; t += 3) {
        const Vec3 a = at(indices[t]);
        const Vec3 face = glm::cross(at(indices[t + 1]) - a, at(indices[t + 2]) - a);
        const float twice = glm::length(face);
        if (twice <= 0) continue;
        for (std::size_t k = 0; k < kViewAxes; ++k)
            if (glm::dot(face, kViewAxis[k]) < kMeetsView * twice) area[k] += 0.5f * twice;
    }
    return area;
}

std::uint32_t size_of(const std::vector<std::uint32_t>& v) { return static_cast<std::uint32_t>(v.size()); }

// Lays the runs end to end into the batch's index list; the range of the whole and the count
// of its turned-away end.
void lay_out(StaticBatch& batch, const Runs& runs, IndexRange& all, std::uint32_t& turned_away) {
    all.first = size_of(batch.indices);
    for (int r = 0; r < kRuns; ++r) {
        if (r == kTurnedPanel) turned_away = size_of(batch.indices);
        batch.indices.insert(batch.indices.end(), runs[static_cast<std::size_t>(r)].begin(), runs[static_cast<std::size_t>(r)].end());
    }
    all.count = size_of(batch.indices) - all.first;
    turned_away = size_of(batch.indices) - turned_away;
}

}  // namespace

std::vector<StaticBatch> plan_static_batches(const std::vector<BatchPiece>& pieces, const Vec3& to_sun, float cell) {
    std::map<std::tuple<std::uint32_t, bool, bool, int, int>, Builder> groups;
    std::vector<Vec3> world, normals;
    std::vector<std::uint32_t> fine, coarse;
    for (const BatchPiece& p : pieces) {
        if (!p.mesh || !p.mesh->valid() || p.mesh->indices.empty()) continue;
        const Vec3 mesh_lo = p.mesh->bounds_min(), mesh_hi = p.mesh->bounds_max();
        Vec3 lo, hi;
        world_bounds(p.model, mesh_lo, mesh_hi, lo, hi);
        const Vec3 centre = (lo + hi) * 0.5f;
        const bool thin = hi.y - lo.y < kThinObject;
        // The ground slab, wider than a square: kept apart from the solid things on it, whose
        // batch it would make a solid thing drawn near to far, shaded under every house, and
        // from the thin layers drawn over it. (An awning lies flat too, but goes with its wall.)
        const float radius = glm::length(hi - lo) * 0.5f;
        const bool flat = !thin && radius > cell && lies_flat(hi.y - lo.y, radius);
        const bool panel = !thin && is_panel(p.model, mesh_lo, mesh_hi);
        const bool casts = p.casts && !has_no_thickness(mesh_lo, mesh_hi);
        const int cx = static_cast<int>(std::floor(centre.x / cell)), cz = static_cast<int>(std::floor(centre.z / cell));
        auto [it, fresh] = groups.try_emplace({p.texture, thin, flat, cx, cz});
        Builder& b = it->second;
        StaticBatch& batch = b.batch;
        if (fresh) {
            batch.texture = p.texture;
            batch.thin = thin;
            batch.flat = flat;
            batch.panel = true;
            batch.lo = Vec3(1e30f);
            batch.hi = Vec3(-1e30f);
        }
        batch.panel = batch.panel && panel;
        batch.casts = batch.casts || casts;
        batch.lo = glm::min(batch.lo, lo);
        batch.hi = glm::max(batch.hi, hi);
        const std::uint32_t base = append_vertices(b, p, *p.mesh, p.has_uvs, world, normals);
        fine.clear();
        append_facing_triangles(fine, *p.mesh, base, world, normals);
        split_by_sun(b.fine, fine, base, normals, panel, to_sun);
        const std::vector<std::uint32_t>* shadow = &fine;
        if (p.coarse && p.coarse->valid() && !p.coarse->indices.empty()) {
            const std::uint32_t coarse_base = append_vertices(b, p, *p.coarse, p.coarse_has_uvs, world, normals);
            coarse.clear();
            append_facing_triangles(coarse, *p.coarse, coarse_base, world, normals);
            split_by_sun(b.coarse, coarse, coarse_base, normals, panel, to_sun);
            shadow = &coarse;
            batch.has_coarse = true;
        } else {
            split_by_sun(b.coarse, fine, base, normals, panel, to_sun);
        }
        if (casts) b.casters.insert(b.casters.end(), shadow->begin(), shadow->end());
    }
    std::vector<StaticBatch> out;
    out.reserve(groups.size());
    for (auto& [key, b] : groups) {
        StaticBatch& batch = b.batch;
        lay_out(batch, b.fine, batch.fine, batch.fine_turned_away);
        if (batch.has_coarse) {
            lay_out(batch, b.coarse, batch.coarse, batch.coarse_turned_away);
        } else {
            batch.coarse = batch.fine;
            batch.coarse_turned_away = batch.fine_turned_away;
        }
        const std::uint32_t turned_start = batch.fine.first + batch.fine.count - batch.fine_turned_away;
        const auto sunlit = area_meeting_view(batch.vertices, batch.indices, batch.fine.first, turned_start);
        const auto turned = area_meeting_view(batch.vertices, batch.indices, turned_start, batch.fine.first + batch.fine.count);
        for (std::size_t k = 0; k < kViewAxes; ++k)
            batch.lead[k] = turned[k] > kLeadRatio * sunlit[k] ? Lead::sunlit : sunlit[k] > kLeadRatio * turned[k] ? Lead::turned : Lead::either;
        // The shadow map draws every caster, whichever way it faces: a run of its own, as one draw.
        batch.shadow = {size_of(batch.indices), size_of(b.casters)};
        batch.indices.insert(batch.indices.end(), b.casters.begin(), b.casters.end());
        out.push_back(std::move(batch));
    }
    return out;
}

}  // namespace kerb
