#include "app/desktop/scene_renderer.hpp"

#include <initializer_list>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/desktop/rich_text.hpp"
#include "app/desktop/static_batches.hpp"
#include "app/desktop/text_layout.hpp"
#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "engine/light.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/text_3d.hpp"

namespace kerb {

namespace {

// The lit shader comes in variants chosen per draw (TEXTURED, SHADOWED defined or not)
// rather than branches: a software rasteriser runs both sides of a branch under a mask, so an
// untaken branch costs as much as a taken one.
// The lighting is worked out per vertex: the scenery is flat-shaded low-poly geometry under one
// sun, so a face's normal is the same at its corners and the per-pixel result would be the
// same, and a software rasteriser pays for every varying and every instruction per pixel. The
// fragment is left with what is not affine across a triangle: the texture, the shadow lookup
// and the fog (large triangles such as the ground span much of the fog's range).
constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_proj;
uniform vec4 u_depth_plane;  // view direction and offset: depth along the view, metres
uniform vec4 u_color;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
// rgb: the surface's colour as lit (shadowed: by the ambient light alone), a: its alpha.
out vec4 v_lit;
out float v_depth;
#ifdef TEXTURED
uniform vec2 u_uv_scale;
uniform float u_world_uv;
out vec2 v_uv;
#endif
#ifdef SHADOWED
uniform mat4 u_shadow_matrix;
out vec3 v_shadow;
out vec3 v_sun;  // the sunlight the surface takes where nothing shadows it
#endif
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    vec3 n = normalize(u_normal_matrix * a_normal);
    vec4 base = u_color * a_color;
    float lambert = max(dot(n, u_light_dir), 0.0);
    vec3 ambient = base.rgb * u_ambient * (1.025 + 0.275 * n.y);
    vec3 sun = base.rgb * u_light_color * lambert;
    // Depth along the view is affine across a triangle, so the interpolated value is exact.
    v_depth = dot(u_depth_plane.xyz, world.xyz) + u_depth_plane.w;
#ifdef TEXTURED
    // Meshes without texture coordinates (terrain) take them from the ground plan.
    v_uv = mix(a_uv, world.xz * 0.25, u_world_uv) * u_uv_scale;
#endif
#ifdef SHADOWED
    // The light's projection is orthographic: w is 1, no divide is needed. The depth bias,
    // larger on surfaces turned from the light, is affine across a flat face too.
    vec3 shadow = (u_shadow_matrix * world).xyz;
    v_shadow = vec3(shadow.xy, shadow.z - (0.0006 + 0.0015 * (1.0 - lambert)));
    v_sun = sun;
    v_lit = vec4(ambient, base.a);
#else
    v_lit = vec4(ambient + sun, base.a);
#endif
    gl_Position = u_view_proj * world;
}
)";

constexpr const char* kLitFragment = R"(
in vec4 v_lit;
in float v_depth;
uniform vec3 u_fog_color;
uniform float u_fog_density;
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_texture;
#endif
#ifdef SHADOWED
in vec3 v_shadow;
in vec3 v_sun;
uniform sampler2DShadow u_shadow_map;
#endif
out vec4 o_color;
void main() {
    vec4 colour = v_lit;
#ifdef SHADOWED
    // One filtered lookup compares the four nearest texels (a 2 x 2 soft edge). Outside the
    // shadowed square the fade below is 0, so the clamped lookup there is not used.
    float s = texture(u_shadow_map, v_shadow);
    // Fade out towards the edge of the shadowed square rather than stopping at a line.
    vec2 e = min(v_shadow.xy, 1.0 - v_shadow.xy);
    colour.rgb += v_sun * mix(1.0, s, clamp(min(e.x, e.y) * 12.0, 0.0, 1.0));
#endif
#ifdef TEXTURED
    colour *= texture(u_texture, v_uv);
#endif
    // exp(-t^2) to within a few per cent from its series in the denominator.
    float t = v_depth * u_fog_density;
    float t2 = t * t;
    float fog = 1.0 / (1.0 + t2 * (1.0 + 0.5 * t2));
    o_color = vec4(mix(u_fog_color, colour.rgb, fog), colour.a);
}
)";

constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";

constexpr const char* kDepthFragment = R"(
out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// The sky: a grid over the screen whose corners carry the colour of the sky in their
// direction; the gradient in between is the rasteriser's interpolation, nearly free.
constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec2 a_ndc;
layout(location = 1) in vec3 a_color;
out vec3 v_color;
void main() {
    v_color = a_color;
    gl_Position = vec4(a_ndc, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color, 1.0); }
)";

// Rows and columns of the sky's grid.
constexpr int kSkyRows = 12, kSkyColumns = 8;

constexpr const char* kSpriteVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

constexpr const char* kSpriteFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform float u_coverage;
out vec4 o_color;
void main() {
    vec4 t = texture(u_texture, v_uv);
    vec4 c = v_color * mix(t, vec4(1.0, 1.0, 1.0, t.r), u_coverage);
    if (c.a <= 0.003) discard;
    o_color = c;
}
)";

struct Plane {
    Vec3 n;
    float d;
};
using Frustum = std::array<Plane, 6>;

Frustum frustum_of(const Mat4& m) {
    Frustum f;
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vec4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(Vec3(p[i]));
        f[static_cast<std::size_t>(i)] = {Vec3(p[i]) / std::max(len, 1e-12f), p[i].w / std::max(len, 1e-12f)};
    }
    return f;
}

bool sphere_visible(const Frustum& f, const Vec3& c, float r) {
    for (const Plane& p : f)
        if (glm::dot(p.n, c) + p.d < -r) return false;
    return true;
}

Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

// What the window shows when no camera is active.
constexpr Color kNoCameraColor{0.08f, 0.09f, 0.11f, 1.0f};

}  // namespace

gl::ProgramVariants SceneRenderer::make_lit(const char* header) {
    return gl::ProgramVariants(header, kLitVertex, kLitFragment, {"", "#define TEXTURED\n", "#define SHADOWED\n", "#define TEXTURED\n#define SHADOWED\n"});
}

void SceneRenderer::start_shaders(const char* header) {
    lit_ = make_lit(header);
    // The variant init checks first, then the programs it builds whole.
    lit_.start_all();
    depth_.start(header, kDepthVertex, kDepthFragment);
    sky_.start(header, kSkyVertex, kSkyFragment);
    sprite_.start(header, kSpriteVertex, kSpriteFragment);
}

bool SceneRenderer::init(const char* header, GLuint font_texture, std::string& error) {
    font_texture_ = font_texture;
    if (lit_.size() == 0) lit_ = make_lit(header);
    // The plain variant now, so a driver that cannot build the shader is found at start-up;
    // the others when a draw first needs them (a scene without textures never builds those).
    if (!lit_.get(0)) return error = lit_.error(0), false;
    const auto ready = [&](gl::Program& p, const char* vertex, const char* fragment) {
        if (!p.pending()) p.start(header, vertex, fragment);
        return p.finish(error);
    };
    if (!ready(depth_, kDepthVertex, kDepthFragment) || !ready(sky_, kSkyVertex, kSkyFragment) || !ready(sprite_, kSpriteVertex, kSpriteFragment))
        return false;

    // The frame's maps and the still scenery's share one depth format, so one is copied into
    // the other as it is. Floats: a software rasteriser reads them as they are, where packed
    // 24-bit depths are unpacked texel by texel in every lookup (2-3 % of Level1's frame), and
    // near 1 they are as fine.
    // The map is left bound, for the parameters set after.
    const auto depth_target = [&](gl::Texture& map, gl::Framebuffer& fbo, int size) {
        map = gl::make_texture();
        glBindTexture(GL_TEXTURE_2D, map.id());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        fbo = gl::make_framebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.id(), 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return status == GL_FRAMEBUFFER_COMPLETE;
    };
    if (!depth_target(still_shadow_map_, still_shadow_fbo_, kStillShadowSize)) {
        error = "the shadow map framebuffer is incomplete";
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (!depth_target(shadow_maps_[i], shadow_fbos_[i], kShadowSize)) {
            error = "the shadow map framebuffer is incomplete";
            return false;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }

    sky_vao_ = gl::make_vertex_array();
    sky_vbo_ = gl::make_buffer();
    glBindVertexArray(sky_vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, sky_vbo_.id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    sprite_vao_ = gl::make_vertex_array();
    sprite_vbo_ = gl::make_buffer();
    glBindVertexArray(sprite_vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, sprite_vbo_.id());
    const auto stride = static_cast<GLsizei>(sizeof(SpriteVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, r)));
    glBindVertexArray(0);
    return true;
}

namespace {

// Distance from the camera to the near side of a draw beyond which it is drawn with its
// coarse meshes, metres: there a sphere of 24 segments and one of 12 differ by under a pixel
// at 1280 x 720.
constexpr float kFineReach = 60.0f;
// Head start of a panel over solid things in the order of drawing, metres (see
// `cull_and_order`): half a batch's square.
constexpr float kPanelLead = kBatchCell * 0.5f;

std::uint64_t mix_hash(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
std::uint64_t float_bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

namespace {
// Uploads interleaved float vertices and their indices into a vertex array; `sizes` gives the
// float count of each attribute, in location order.
void upload_interleaved(GLuint vao, GLuint vbo, GLuint ibo, const std::vector<float>& vertices,
                        const std::vector<std::uint32_t>& indices, std::initializer_list<int> sizes) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(), GL_STATIC_DRAW);
    int floats = 0;
    for (int n : sizes) floats += n;
    const GLsizei stride = static_cast<GLsizei>(floats * sizeof(float));
    GLuint location = 0;
    std::size_t offset = 0;
    for (int n : sizes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
        ++location;
        offset += static_cast<std::size_t>(n);
    }
    glBindVertexArray(0);
}

// The byte offset of index `first` in a bound index buffer of 32-bit indices.
const void* index_offset(GLsizei first) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)); }

}  // namespace

}  // namespace

struct SceneRenderer::Candidate {
    const Component* renderer;
    const GpuMesh* gpu;
    std::shared_ptr<const Mesh> mesh;
    Mat4 model;
    Color color;
    GLuint texture;
    Vec2 uv_scale;
    bool casts;
    std::shared_ptr<const Mesh> coarse = nullptr;  // fewer triangles of the same shape, if any
    const GpuMesh* coarse_gpu = nullptr;
};

// What every pass reads of the frame: the camera's view, the sun and the sky's colours, worked
// out once before anything is drawn.
struct SceneRenderer::View {
    const Camera* camera = nullptr;
    int width = 1, height = 1;
    float aspect = 1;
    Vec3 cam_pos, cam_fwd, cam_right, cam_up;
    int axis = 0;  // the one of kViewAxis nearest `cam_fwd` (see `StaticBatch::lead`)
    Mat4 view_proj{1.0f};
    Frustum frustum;
    float vp_sign = 1;  // -1 when the projection mirrors the picture
    Vec3 zenith, horizon, ground;
    bool has_light = false;  // false: the fallback sun below lights the scene
    Vec3 light_forward{0, -1, 0};
    float sun_intensity = 0;
    Vec3 light_color, ambient;
};

// What the scene holds this frame, as the gather pass found it.
struct SceneRenderer::Gathered {
    std::vector<Candidate> statics, movers;
    std::vector<const LensFlare*> flares;
    std::vector<const Text3D*> texts;
};

// The frame's draws: `opaque` and `transparent` point into `moving` and into the static
// batches, so they live no longer than the frame and the batches as they stand. `casters` are
// the moving ones only: the still scenery has a shadow map of its own.
struct SceneRenderer::DrawLists {
    std::vector<Draw> moving;
    std::vector<const Draw*> opaque, transparent, casters;
};

// The shadow map the lit passes read, and how world positions find their place in it.
struct SceneRenderer::ShadowFrame {
    bool on = false;
    GLuint map = 0;
    Mat4 matrix{1.0f};
    Frustum frustum{};  // the box the map covers, in the world
};

// Round primitives are made of many small triangles to look smooth up close; far off, and in
// the shadow map, a coarser make of the same primitive looks the same for a fraction of the
// vertex work.
std::shared_ptr<const Mesh> SceneRenderer::coarse_mesh(const MeshFilter& filter) {
    if (!filter.vertices().empty()) return nullptr;
    const std::string& kind = filter.primitive();
    if (kind != "sphere" && kind != "cylinder" && kind != "capsule") return nullptr;
    const Vec3 size = filter.size();
    const std::string key = kind + "/" + std::to_string(size.x) + "/" + std::to_string(size.y);
    Coarse& c = coarse_meshes_[key];
    c.used = true;
    if (!c.mesh) {
        auto m = std::make_shared<Mesh>();
        if (kind == "sphere")
            *m = Mesh::sphere(size.x * 0.5f, 12, 8);
        else if (kind == "cylinder")
            *m = Mesh::cylinder(size.x * 0.5f, size.y, 10);
        else
            *m = Mesh::capsule(size.x * 0.5f, size.y, 12, 4);
        c.mesh = std::move(m);
    }
    return c.mesh;
}

SceneRenderer::GpuMesh* SceneRenderer::gpu_mesh(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh || mesh->indices.empty() || !mesh->valid()) return nullptr;
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end() && it->second.source.lock() == mesh) return &it->second;
    GpuMesh g;
    g.source = mesh;
    const std::size_t n = mesh->positions.size();
    std::vector<float> data;
    data.reserve(n * 8);
    g.lo = mesh->bounds_min();
    g.hi = mesh->bounds_max();
    g.flat = has_no_thickness(g.lo, g.hi);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = mesh->positions[i];
        const Vec3& nn = mesh->normals[i];
        const Vec2& uv = mesh->uvs[i];
        g.has_uvs |= uv != Vec2(0, 0);
        data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y});
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh->indices.size());
    append_facing_triangles(indices, *mesh, 0, mesh->positions, mesh->normals);
    g.vao = gl::make_vertex_array();
    g.vbo = gl::make_buffer();
    g.ibo = gl::make_buffer();
    upload_interleaved(g.vao.id(), g.vbo.id(), g.ibo.id(), data, indices, {3, 3, 2});
    g.index_count = static_cast<GLsizei>(indices.size());
    auto [pos, inserted] = meshes_.insert_or_assign(mesh.get(), std::move(g));
    return &pos->second;
}

void SceneRenderer::rebuild_batches(const std::vector<Candidate>& statics, const Vec3& to_sun) {
    std::vector<BatchPiece> pieces;
    pieces.reserve(statics.size());
    for (const Candidate& c : statics)
        pieces.push_back({c.mesh.get(), c.gpu->has_uvs, c.coarse_gpu ? c.coarse.get() : nullptr, c.coarse_gpu && c.coarse_gpu->has_uvs,
                          c.model, c.color, c.uv_scale, c.texture, c.casts});
    std::vector<StaticBatch> planned = plan_static_batches(pieces, to_sun);
    batches_.clear();
    batches_.reserve(planned.size());
    for (StaticBatch& p : planned) {
        Batch batch;
        batch.vao = gl::make_vertex_array();
        batch.vbo = gl::make_buffer();
        batch.ibo = gl::make_buffer();
        upload_interleaved(batch.vao.id(), batch.vbo.id(), batch.ibo.id(), p.vertices, p.indices, {3, 3, 2, 4});
        // Software OpenGL keeps its own copy of what is uploaded; ours goes at once, not at the
        // end of the merge.
        p.vertices = {};
        p.indices = {};
        Draw& d = batch.draw;
        d.vao = batch.vao.id();
        d.first = static_cast<GLsizei>(p.fine.first);
        d.index_count = static_cast<GLsizei>(p.fine.count);
        d.turned_away = static_cast<GLsizei>(p.fine_turned_away);
        if (p.has_coarse) {
            d.coarse_vao = batch.vao.id();
            d.coarse_first = static_cast<GLsizei>(p.coarse.first);
            d.coarse_count = static_cast<GLsizei>(p.coarse.count);
            d.coarse_turned_away = static_cast<GLsizei>(p.coarse_turned_away);
        }
        d.lead = p.lead;
        d.shadow_first = static_cast<GLsizei>(p.shadow.first);
        d.shadow_count = static_cast<GLsizei>(p.shadow.count);
        d.texture = p.texture;
        d.casts = p.casts;
        d.thin = p.thin;
        d.panel = p.panel;
        d.top = p.hi.y;
        d.centre = (p.lo + p.hi) * 0.5f;
        d.radius = glm::length(p.hi - p.lo) * 0.5f;
        batches_.push_back(std::move(batch));
    }
    ++stats_.batch_rebuilds;
}

namespace {
// A shadow map texel's side, metres: the square moves in whole texels.
constexpr float kShadowTexel = 2.0f * SceneRenderer::kShadowReach / SceneRenderer::kShadowSize;
// Metres of depth the light's box takes on each side of its middle.
constexpr float kShadowDepthReach = 200.0f;
// Metres the frame's square may move along the light before the still scenery's map, whose
// depth middle the frame's map shares, is drawn again: the box then still reaches well past
// what stands in the square.
constexpr float kShadowDepthSlack = 32.0f;
}  // namespace

Mat4 SceneRenderer::shadow_projection(const ShadowSquare& square, int margin) {
    const float half = kShadowReach + static_cast<float>(margin) * kShadowTexel;
    const float x = static_cast<float>(square.x) * kShadowTexel, y = static_cast<float>(square.y) * kShadowTexel;
    return glm::orthoRH_NO(x - half, x + half, y - half, y + half, -square.z - kShadowDepthReach, -square.z + kShadowDepthReach) * square.light_rot;
}

void SceneRenderer::draw_casters(const std::vector<const Draw*>& draws, const Mat4& light_view_proj) {
    const Frustum f = frustum_of(light_view_proj);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    depth_.use();
    for (const Draw* d : draws) {
        if (!d->casts || d->color.a < 0.5f || !sphere_visible(f, d->centre, d->radius)) continue;
        const Mat4 mvp = light_view_proj * d->model;
        glUniformMatrix4fv(depth_.uniform("u_mvp"), 1, GL_FALSE, &mvp[0][0]);
        // A shadow on a 6 cm texel shows no difference between the coarse and the fine shape.
        glBindVertexArray(d->coarse_vao ? d->coarse_vao : d->vao);
        glDrawElements(GL_TRIANGLES, d->shadow_count, GL_UNSIGNED_INT, index_offset(d->shadow_first));
        ++stats_.shadow_casters;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::update_still_shadow(ShadowSquare& square) {
    const ShadowSquare& still = still_shadow_square_;
    const bool covers = still_shadow_ready_ && still_shadow_batches_ == batch_signature_ && still.light_rot == square.light_rot &&
                        std::abs(square.x - still.x) <= kStillShadowMargin && std::abs(square.y - still.y) <= kStillShadowMargin &&
                        std::abs(square.z - still.z) <= kShadowDepthSlack;
    if (!covers) {
        still_shadow_square_ = square;
        still_shadow_batches_ = batch_signature_;
        still_shadow_ready_ = true;
        std::vector<const Draw*> still_casters;
        still_casters.reserve(batches_.size());
        for (const Batch& b : batches_) still_casters.push_back(&b.draw);
        glBindFramebuffer(GL_FRAMEBUFFER, still_shadow_fbo_.id());
        glViewport(0, 0, kStillShadowSize, kStillShadowSize);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_casters(still_casters, shadow_projection(still_shadow_square_, kStillShadowMargin));
    }
    square.z = still_shadow_square_.z;
}

void SceneRenderer::draw_shadow_map(const std::vector<const Draw*>& casters, const ShadowSquare& wanted, int target) {
    ShadowSquare square = wanted;
    update_still_shadow(square);
    const Mat4 light_view_proj = shadow_projection(square, 0);
    // The square's part of the still map, texel for texel: it fills the whole map, so no clear.
    const int x0 = square.x - still_shadow_square_.x + kStillShadowMargin, y0 = square.y - still_shadow_square_.y + kStillShadowMargin;
    // The picture's draws go to the rasteriser's threads first. The software rasteriser still
    // finishes them before it copies into a bound target (12-24 ms of this thread's frame at
    // 1280 x 720), but the frame is its threads' work either way, and without the flush the
    // copy came before they had started.
    glFlush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, still_shadow_fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbos_[target].id());
    glDepthMask(GL_TRUE);
    glBlitFramebuffer(x0, y0, x0 + kShadowSize, y0 + kShadowSize, 0, 0, kShadowSize, kShadowSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbos_[target].id());
    glViewport(0, 0, kShadowSize, kShadowSize);
    draw_casters(casters, light_view_proj);
    shadow_view_proj_[target] = light_view_proj;
    shadow_ready_[target] = true;
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
}

void SceneRenderer::draw_lit(const Draw& d, const View& view, const ShadowFrame& shadow) {
    const bool coarse = d.coarse_vao && d.distance - d.radius > kFineReach;
    const GLsizei first = coarse ? d.coarse_first : d.first, count = coarse ? d.coarse_count : d.index_count;
    const int variant = d.texture ? kTextured : 0;
    // Only what stands over the shadow map's square can be shadowed, and only where the sun
    // reaches: the triangles turned from it are drawn without the lookup.
    if (shadow.on && sphere_visible(shadow.frustum, d.centre, d.radius)) {
        const GLsizei away = std::min(count, coarse ? d.coarse_turned_away : d.turned_away);
        // Where one of the two parts hides much of the other from this view, it goes first (see
        // `StaticBatch::lead`). Otherwise the one of the variant in use goes first: a change
        // of program costs the driver more than most draws.
        const Lead lead = d.lead[static_cast<std::size_t>(view.axis)];
        const bool away_first = lead == Lead::either ? lit_current_ == variant : lead == Lead::turned;
        if (away_first) draw_lit_run(d, view, shadow, variant, coarse, first + count - away, away);
        draw_lit_run(d, view, shadow, variant | kShadowed, coarse, first, count - away);
        if (!away_first) draw_lit_run(d, view, shadow, variant, coarse, first + count - away, away);
    } else {
        draw_lit_run(d, view, shadow, variant, coarse, first, count);
    }
}

void SceneRenderer::draw_lit_run(const Draw& d, const View& view, const ShadowFrame& shadow, int variant, bool coarse, GLsizei first, GLsizei count) {
    if (count <= 0) return;
    gl::Program* program = lit_.get(static_cast<std::size_t>(variant));
    if (!program) return;
    if (lit_current_ != variant) {
        program->use();
        lit_current_ = variant;
    }
    if (lit_stamp_[variant] != lit_frame_) {
        lit_stamp_[variant] = lit_frame_;
        set_lit_frame(*program, view, shadow);
    }
    const glm::mat3 linear(d.model);
    // Triangles face the way their normals point; seen through a mirroring transform (or
    // the left-handed projection) their corners turn the other way round on screen.
    glFrontFace(glm::determinant(linear) * view.vp_sign > 0 ? GL_CCW : GL_CW);
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(linear));
    glUniformMatrix4fv(program->uniform("u_model"), 1, GL_FALSE, &d.model[0][0]);
    glUniformMatrix3fv(program->uniform("u_normal_matrix"), 1, GL_FALSE, &normal_matrix[0][0]);
    glUniform4f(program->uniform("u_color"), d.color.r, d.color.g, d.color.b, d.color.a);
    if (d.texture) {
        glUniform2f(program->uniform("u_uv_scale"), d.uv_scale.x, d.uv_scale.y);
        glUniform1f(program->uniform("u_world_uv"), d.world_uv ? 1.0f : 0.0f);
        glBindTexture(GL_TEXTURE_2D, d.texture);
    }
    glBindVertexArray(coarse ? d.coarse_vao : d.vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, index_offset(first));
    ++stats_.draws;
    stats_.triangles += static_cast<std::size_t>(count) / 3;
}

void SceneRenderer::set_count_fragments(bool on) {
#ifdef __EMSCRIPTEN__
    (void)on;
#else
    count_fragments_ = on;
    if (on && !fragment_queries_[0])
        for (gl::Query& q : fragment_queries_) q = gl::make_query();
#endif
}

SceneRenderer::Fragments SceneRenderer::fragments() {
    std::uint64_t counts[kCountedPasses] = {};
#ifndef __EMSCRIPTEN__
    for (int p = 0; p < kCountedPasses; ++p) {
        if (!counted_[p]) continue;
        GLuint64 n = 0;
        glGetQueryObjectui64v(fragment_queries_[p].id(), GL_QUERY_RESULT, &n);
        counts[p] = n;
    }
#endif
    return {counts[kOpaqueCount], counts[kSkyCount], counts[kTransparentCount], counts[kShadowCount]};
}

void SceneRenderer::begin_count(CountedPass pass) {
#ifndef __EMSCRIPTEN__
    if (count_fragments_) glBeginQuery(GL_SAMPLES_PASSED, fragment_queries_[pass].id());
#else
    (void)pass;
#endif
}

void SceneRenderer::end_count(CountedPass pass) {
#ifndef __EMSCRIPTEN__
    if (!count_fragments_) return;
    glEndQuery(GL_SAMPLES_PASSED);
    counted_[pass] = true;
#else
    (void)pass;
#endif
}

void SceneRenderer::draw_sprites(const std::vector<SpriteVertex>& vertices, GLuint texture, bool coverage, bool additive, const Mat4& view_proj) {
    if (vertices.empty()) return;
    glEnable(GL_BLEND);
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    sprite_.use();
    glUniformMatrix4fv(sprite_.uniform("u_view_proj"), 1, GL_FALSE, &view_proj[0][0]);
    glUniform1i(sprite_.uniform("u_texture"), 0);
    glUniform1f(sprite_.uniform("u_coverage"), coverage ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(sprite_vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, sprite_vbo_.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SpriteVertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// One frame, in this order: the view and the sun; gather what the scene holds; bring the static
// batches up to date; list the draws; the shadow map it reads (drawn by the frame before, see
// `shadow_maps_`); cull and order the draws; solid things; the sky behind them; see-through
// things; 3-D text; flares and the sun's glow; last, the next frame's shadow map (from every
// caster, before culling to the view). Each pass sets the GL state it draws with.
void SceneRenderer::draw(Engine& engine, Vec2 drawable) {
    const int rebuilds = stats_.batch_rebuilds;
    stats_ = {};
    stats_.batch_rebuilds = rebuilds;
    std::fill(std::begin(counted_), std::end(counted_), false);
    const int width = std::max(1, static_cast<int>(drawable.x));
    const int height = std::max(1, static_cast<int>(drawable.y));
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    Camera* camera = active_camera(engine);
    if (!camera) {
        frame_key_ = 0;
        held_ = false;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(kNoCameraColor.r, kNoCameraColor.g, kNoCameraColor.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    stats_.camera = true;
    const int scaled_w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * render_scale_)));
    const int scaled_h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * render_scale_)));
    const bool scaled = scaled_w != width || scaled_h != height;
    stats_.width = scaled_w;
    stats_.height = scaled_h;
    const View view = view_of(engine, *camera, scaled_w, scaled_h);
    const Gathered scene = gather(engine);

    // Nothing that reaches the picture has changed (a paused level behind a dialog): the last
    // picture is shown again. It is held only once it was drawn from a frame like the one
    // before it, so the shadow map it read was already up to date.
    const std::uint64_t key = frame_key(view, scene, width, height);
    const bool same = key == frame_key_;
    frame_key_ = key;
    if (!same) held_ = false;
    if (same && held_ && hold_frames_) {
        show_target(scaled_w, scaled_h, width, height);
        stats_.reused = true;
        return;
    }
    if (scaled && !ensure_target(scaled_w, scaled_h)) return;
    frame_fbo_ = scaled ? target_fbo_.id() : 0;

    static_batch_pass(view, scene.statics);
    DrawLists lists = draw_lists(scene.movers, view);
    const ShadowFrame shadow = shadow_pass(view, lists.casters);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
    glViewport(0, 0, scaled_w, scaled_h);
    glClearColor(view.horizon.x, view.horizon.y, view.horizon.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cull_and_order(view, lists);
    begin_count(kOpaqueCount);
    opaque_pass(view, shadow, lists.opaque);
    end_count(kOpaqueCount);
    begin_count(kSkyCount);
    sky_pass(view);
    end_count(kSkyCount);
    begin_count(kTransparentCount);
    transparent_pass(view, shadow, lists.transparent);
    end_count(kTransparentCount);
    text_pass(view, scene.texts);
    flare_pass(view, scene.flares);
    glDisable(GL_DEPTH_TEST);

    if (scaled) {
        show_target(scaled_w, scaled_h, width, height);
        held_ = same;
    } else if (same && hold_frames_ && ensure_target(width, height)) {
        // Kept for the frames that follow while nothing moves.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_fbo_.id());
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        held_ = true;
    }
    frame_fbo_ = 0;
    begin_count(kShadowCount);
    next_shadow_pass(lists.casters);
    end_count(kShadowCount);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
}

bool SceneRenderer::ensure_target(int width, int height) {
    if (target_fbo_ && target_width_ == width && target_height_ == height) return true;
    target_colour_ = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, target_colour_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    target_depth_ = gl::make_renderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, target_depth_.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    target_fbo_ = gl::make_framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_colour_.id(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_depth_.id());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        // Said once; the frame is then drawn at full size into the window.
        if (!target_failed_) std::fprintf(stderr, "kerbside: the 3-D frame's own framebuffer is incomplete; drawing at full size\n");
        target_failed_ = true;
        target_fbo_ = {};
        render_scale_ = 1.0f;
        hold_frames_ = false;
        return false;
    }
    target_width_ = width;
    target_height_ = height;
    held_ = false;
    return true;
}

void SceneRenderer::show_target(int from_w, int from_h, int width, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, from_w, from_h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, from_w == width && from_h == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

void SceneRenderer::set_render_scale(float scale) {
    render_scale_ = std::isfinite(scale) ? std::clamp(scale, kMinRenderScale, 1.0f) : 1.0f;
    if (target_failed_) render_scale_ = 1.0f;
}

// Everything the picture is made from: the window, the view, the sun, and every mesh, text
// and flare with what is drawn of it.
std::uint64_t SceneRenderer::frame_key(const View& view, const Gathered& scene, int width, int height) const {
    std::uint64_t h = mix_hash(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    auto floats = [&h](std::initializer_list<float> values) {
        for (float f : values) h = mix_hash(h, float_bits(f));
    };
    auto matrix = [&](const Mat4& m) {
        for (int c = 0; c < 4; ++c) floats({m[c][0], m[c][1], m[c][2], m[c][3]});
    };
    auto colour = [&](const Color& c) { floats({c.r, c.g, c.b, c.a}); };
    floats({render_scale_, view.camera->far_clip, view.camera->near_clip, view.sun_intensity});
    matrix(view.view_proj);
    for (const Vec3& v : {view.light_forward, view.light_color, view.ambient, view.zenith, view.horizon}) floats({v.x, v.y, v.z});
    for (const std::vector<Candidate>* list : {&scene.statics, &scene.movers})
        for (const Candidate& c : *list) {
            h = mix_hash(h, reinterpret_cast<std::uintptr_t>(c.mesh.get()));
            h = mix_hash(h, c.texture * 2u + (c.casts ? 1u : 0u));
            matrix(c.model);
            colour(c.color);
            floats({c.uv_scale.x, c.uv_scale.y});
        }
    for (const LensFlare* f : scene.flares) {
        const Vec3 p = f->transform().position();
        floats({p.x, p.y, p.z, f->brightness});
        colour(f->color);
    }
    for (const Text3D* t : scene.texts) {
        h = mix_hash(h, std::hash<std::string>{}(t->text));
        h = mix_hash(h, static_cast<std::uint64_t>(t->anchor));
        matrix(t->transform().local_to_world());
        colour(t->color);
        floats({t->character_size});
    }
    // 0 stands for "no frame yet".
    return h ? h : 1;
}

SceneRenderer::View SceneRenderer::view_of(Engine& engine, const Camera& camera, int width, int height) {
    View v;
    v.camera = &camera;
    v.width = width;
    v.height = height;
    const Color clear = camera.clear_color;
    v.zenith = rgb(clear) * 0.85f;
    v.horizon = glm::mix(rgb(clear), Vec3(0.86f, 0.9f, 0.94f), 0.6f);
    v.ground = v.horizon;

    const Transform& ct = camera.transform();
    v.cam_pos = ct.position();
    v.cam_fwd = ct.forward(), v.cam_right = ct.right(), v.cam_up = ct.up();
    v.axis = view_axis(v.cam_fwd);
    v.aspect = static_cast<float>(width) / static_cast<float>(height);
    v.view_proj = camera.projection(v.aspect) * camera.view();
    v.frustum = frustum_of(v.view_proj);
    v.vp_sign = glm::determinant(v.view_proj) < 0 ? 1.0f : -1.0f;

    // The sun: the first enabled light, else a high afternoon sun.
    Light* light = nullptr;
    engine.visit_objects(false, [&](GameObject& o) {
        if (Light* l = o.get_component<Light>(); l && l->enabled()) light = l;
        return light == nullptr;
    });
    const Light fallback;
    Vec3 light_forward = light ? light->transform().forward() : glm::normalize(Vec3(0.35f, -0.8f, 0.45f));
    if (glm::length(light_forward) < 1e-6f) light_forward = Vec3(0, -1, 0);
    v.light_forward = glm::normalize(light_forward);
    const Light& sun = light ? *light : fallback;
    v.has_light = light != nullptr;
    v.sun_intensity = sun.intensity;
    v.light_color = rgb(sun.color) * std::max(sun.intensity, 0.0f);
    v.ambient = rgb(sun.ambient_color);
    return v;
}

// What to draw: still, opaque objects join the static batches; the rest draw alone.
SceneRenderer::Gathered SceneRenderer::gather(Engine& engine) {
    Gathered out;
    for (auto& [k, t] : tracked_) t.seen = false;

    engine.visit_objects(false, [&](GameObject& o) {
        if (const MeshRenderer* mr = o.get_component<MeshRenderer>(); mr && mr->enabled()) {
            if (const MeshFilter* mf = o.get_component<MeshFilter>()) {
                std::shared_ptr<const Mesh> mesh = mf->mesh();
                if (const GpuMesh* g = gpu_mesh(mesh)) {
                    const Mat4 model = o.transform().local_to_world();
                    Tracked& t = tracked_[mr];
                    if (!t.renderer.get()) {
                        t = Tracked{ref<Component>(const_cast<MeshRenderer*>(mr)), model, 0, false};
                    } else if (t.model == model) {
                        t.still_frames = std::min(t.still_frames + 1, kStillFrames);
                    } else {
                        t.model = model;
                        t.still_frames = 0;
                    }
                    t.seen = true;
                    Candidate c{mr, g, std::move(mesh), model, mr->color, 0, mr->texture_scale, mr->cast_shadows};
                    if ((c.coarse = coarse_mesh(*mf))) c.coarse_gpu = gpu_mesh(c.coarse);
                    if (!mr->texture.empty()) c.texture = textures_->get(mr->texture);
                    (t.still_frames >= kStillFrames && mr->color.a >= 0.999f ? out.statics : out.movers).push_back(std::move(c));
                }
            }
        }
        for (const LensFlare* f : o.get_components<LensFlare>())
            if (f->enabled()) out.flares.push_back(f);
        for (const Text3D* t : o.get_components<Text3D>())
            if (t->enabled() && !t->text.empty()) out.texts.push_back(t);
        return true;
    });
    std::erase_if(tracked_, [](const auto& e) { return !e.second.seen; });
    std::erase_if(coarse_meshes_, [](const auto& e) { return !e.second.used; });
    for (auto& [k, c] : coarse_meshes_) c.used = false;
    return out;
}

// The batches are merged again only when the set of still objects, or anything about them
// that is baked into the merged vertices, or the sun's direction has changed since the last merge.
void SceneRenderer::static_batch_pass(const View& view, const std::vector<Candidate>& statics) {
    // The sun splits each batch into the faces it reaches and those turned from it.
    std::uint64_t signature = statics.size();
    for (float f : {view.light_forward.x, view.light_forward.y, view.light_forward.z}) signature = mix_hash(signature, float_bits(f));
    for (const Candidate& c : statics) {
        signature = mix_hash(signature, reinterpret_cast<std::uintptr_t>(c.renderer));
        signature = mix_hash(signature, reinterpret_cast<std::uintptr_t>(c.mesh.get()));
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) signature = mix_hash(signature, float_bits(c.model[col][row]));
        for (float f : {c.color.r, c.color.g, c.color.b, c.color.a, c.uv_scale.x, c.uv_scale.y}) signature = mix_hash(signature, float_bits(f));
        signature = mix_hash(signature, c.texture * 2u + (c.casts ? 1u : 0u));
    }
    if (signature != batch_signature_) {
        rebuild_batches(statics, -view.light_forward);
        batch_signature_ = signature;
    }
    std::erase_if(meshes_, [](const auto& e) { return e.second.source.expired(); });
    stats_.batches = static_cast<int>(batches_.size());
}

SceneRenderer::DrawLists SceneRenderer::draw_lists(const std::vector<Candidate>& movers, const View& view) {
    DrawLists lists;
    lists.moving.reserve(movers.size());
    for (const Candidate& c : movers) {
        Draw d;
        d.vao = c.gpu->vao.id();
        d.index_count = c.gpu->index_count;
        if (c.coarse_gpu) {
            d.coarse_vao = c.coarse_gpu->vao.id();
            d.coarse_count = c.coarse_gpu->index_count;
        }
        d.shadow_count = c.coarse_gpu ? d.coarse_count : d.index_count;
        d.model = c.model;
        d.color = c.color;
        d.texture = c.texture;
        d.uv_scale = c.uv_scale;
        d.world_uv = !c.gpu->has_uvs;
        d.casts = c.casts && !c.gpu->flat;
        Vec3 lo, hi;
        world_bounds(c.model, c.gpu->lo, c.gpu->hi, lo, hi);
        d.thin = hi.y - lo.y < kThinObject;
        d.panel = !d.thin && is_panel(c.model, c.gpu->lo, c.gpu->hi);
        d.top = hi.y;
        d.centre = (lo + hi) * 0.5f;
        d.radius = glm::length(hi - lo) * 0.5f;
        d.distance = glm::length(d.centre - view.cam_pos);
        lists.moving.push_back(d);
    }
    for (Batch& b : batches_) b.draw.distance = glm::length(b.draw.centre - view.cam_pos);
    for (const Batch& b : batches_) lists.opaque.push_back(&b.draw);
    for (const Draw& d : lists.moving) {
        (d.color.a < 0.999f ? lists.transparent : lists.opaque).push_back(&d);
        lists.casters.push_back(&d);
    }
    return lists;
}

// A square of the ground around what the camera looks at, seen from the light, moved in whole
// texels so shadows do not crawl as the camera moves. Draws the map the next frame reads and
// hands back the one this frame reads (see `shadow_maps_`).
SceneRenderer::ShadowFrame SceneRenderer::shadow_pass(const View& view, const std::vector<const Draw*>& casters) {
    const Vec3 light_forward = view.light_forward;
    const Vec3 light_up = std::abs(light_forward.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    ShadowSquare square;
    square.light_rot = glm::lookAtRH(Vec3(0), light_forward, light_up);
    const Vec3 focus = view.cam_pos + view.cam_fwd * (kShadowReach * 0.6f);
    const Vec3 fl = Vec3(square.light_rot * Vec4(focus, 1));
    square.x = static_cast<int>(std::floor(fl.x / kShadowTexel));
    square.y = static_cast<int>(std::floor(fl.y / kShadowTexel));
    square.z = fl.z;
    const bool shadows = view.sun_intensity > 0.0f && light_forward.y < -0.05f;
    const int read = shadow_read_;
    shadow_next_ = shadows;
    shadow_next_square_ = square;
    if (!shadows) {
        shadow_ready_[0] = shadow_ready_[1] = false;
    } else if (!shadow_ready_[read]) {
        // Nothing drawn before: this frame's map is drawn and read at once.
        draw_shadow_map(casters, square, read);
        shadow_next_ = false;
        glViewport(0, 0, view.width, view.height);
    }
    const Mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    return ShadowFrame{shadows, shadow_maps_[read].id(), bias * shadow_view_proj_[read], frustum_of(shadow_view_proj_[read])};
}

// The map the next frame reads, from this frame's casters, drawn once the picture's own draws
// are all given (see `shadow_maps_`).
void SceneRenderer::next_shadow_pass(const std::vector<const Draw*>& casters) {
    if (!shadow_next_) return;
    shadow_next_ = false;
    const int write = 1 - shadow_read_;
    draw_shadow_map(casters, shadow_next_square_, write);
    shadow_read_ = write;
}

// Solid things near to far, so the depth test spares the shading of what they hide, panels a
// little ahead: they are windows, shopfronts and signs a few centimetres in front of a wall,
// and drawn after it they would shade their pixels a second time. Then what lies on
// the ground, upper layers first (markings over roads over the grass). See-through things far
// to near, so each blends over what is behind it.
void SceneRenderer::cull_and_order(const View& view, DrawLists& lists) {
    // The ground slab is solid, but as wide as the level: by its near side it would come first
    // and be shaded under every road, pavement and house. It is a layer under the thin ones.
    auto flat = [](const Draw& d) { return d.thin || lies_flat(2.0f * (d.top - d.centre.y), d.radius); };
    // A panel is drawn before solid things whose near side is up to kPanelLead nearer than
    // its own: the wall it hangs on reaches further out than the panel does, its batch
    // further still. Measured on Level4's shopping streets at 1280 x 720, this shades a fifth
    // fewer solid fragments than near to far alone; drawing every panel first instead shades
    // more in Level1, where far panels are hidden behind near houses and trees.
    auto near_side = [](const Draw& d) { return std::max(0.0f, d.distance - d.radius) - (d.panel ? kPanelLead : 0.0f); };
    auto visible = [&](const Draw* d) {
        if (sphere_visible(view.frustum, d->centre, d->radius)) return true;
        ++stats_.culled;
        return false;
    };
    std::erase_if(lists.opaque, [&](const Draw* d) { return !visible(d); });
    std::erase_if(lists.transparent, [&](const Draw* d) { return !visible(d); });
    std::sort(lists.opaque.begin(), lists.opaque.end(), [&](const Draw* a, const Draw* b) {
        const bool a_flat = flat(*a), b_flat = flat(*b);
        if (a_flat != b_flat) return !a_flat;
        if (a_flat && a->top != b->top) return a->top > b->top;
        // Of two the camera stands in, the one reaching further out around it first: of a
        // square's batches, the one with the awnings, shopfronts and lamps that stand out
        // from the walls into the street. Measured on Level4's street, a tenth fewer solid
        // fragments than either way at random.
        if (near_side(*a) == near_side(*b)) return a->distance - a->radius < b->distance - b->radius;
        return near_side(*a) < near_side(*b);
    });
    std::sort(lists.transparent.begin(), lists.transparent.end(), [](const Draw* a, const Draw* b) { return a->distance > b->distance; });
}

void SceneRenderer::begin_lit(const ShadowFrame& shadow) {
    // A new stamp: every variant sets its per-frame uniforms again at its first draw.
    ++lit_frame_;
    lit_current_ = -1;
    // Meshes drawn one by one carry no vertex colours: they read this one.
    glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow.map);
    glActiveTexture(GL_TEXTURE0);
}

void SceneRenderer::set_lit_frame(gl::Program& p, const View& view, const ShadowFrame& shadow) {
    const Camera& camera = *view.camera;
    const float fog_density = 2.5f / std::max(camera.far_clip, 1.0f);
    glUniformMatrix4fv(p.uniform("u_view_proj"), 1, GL_FALSE, &view.view_proj[0][0]);
    glUniformMatrix4fv(p.uniform("u_shadow_matrix"), 1, GL_FALSE, &shadow.matrix[0][0]);
    glUniform1i(p.uniform("u_texture"), 0);
    glUniform1i(p.uniform("u_shadow_map"), 1);
    glUniform3fv(p.uniform("u_light_dir"), 1, &(-view.light_forward)[0]);
    glUniform3fv(p.uniform("u_light_color"), 1, &view.light_color[0]);
    glUniform3fv(p.uniform("u_ambient"), 1, &view.ambient[0]);
    glUniform4f(p.uniform("u_depth_plane"), view.cam_fwd.x, view.cam_fwd.y, view.cam_fwd.z, -glm::dot(view.cam_fwd, view.cam_pos));
    glUniform3fv(p.uniform("u_fog_color"), 1, &view.horizon[0]);
    glUniform1f(p.uniform("u_fog_density"), fog_density);
}

void SceneRenderer::opaque_pass(const View& view, const ShadowFrame& shadow, const std::vector<const Draw*>& opaque) {
    begin_lit(shadow);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const Draw* d : opaque) draw_lit(*d, view, shadow);
}

// The sky fills what no geometry covered: drawn at the far plane, after the solid things, so
// only the uncovered pixels are shaded.
void SceneRenderer::sky_pass(const View& view) {
    const float tan_y = std::tan(glm::radians(std::clamp(view.camera->field_of_view, 1.0f, 179.0f)) * 0.5f);
    const Vec3 right = view.cam_right * (tan_y * view.aspect), up = view.cam_up * tan_y;
    auto sky_colour = [&](float nx, float ny) {
        const Vec3 d = glm::normalize(view.cam_fwd + nx * right + ny * up);
        if (d.y > 0) return glm::mix(view.horizon, view.zenith, std::sqrt(d.y));
        return glm::mix(view.horizon, view.ground, std::clamp(-d.y * 6.0f, 0.0f, 1.0f));
    };
    std::array<Vec3, (kSkyColumns + 1) * (kSkyRows + 1)> colours;
    auto ndc = [](int i, int n) { return -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n); };
    for (int r = 0; r <= kSkyRows; ++r)
        for (int c = 0; c <= kSkyColumns; ++c) colours[static_cast<std::size_t>(r * (kSkyColumns + 1) + c)] = sky_colour(ndc(c, kSkyColumns), ndc(r, kSkyRows));
    auto colour_at = [&](int c, int r) { return colours[static_cast<std::size_t>(r * (kSkyColumns + 1) + c)]; };
    // Far under a step of the picture's 8 bits a channel.
    auto is_clear = [&](const Vec3& colour) { return glm::all(glm::lessThan(glm::abs(colour - view.horizon), Vec3(1e-4f))); };
    std::vector<float> grid;
    grid.reserve(static_cast<std::size_t>(kSkyRows * kSkyColumns) * 6 * 5);
    auto corner = [&](int c, int r) {
        const Vec3 colour = colour_at(c, r);
        grid.insert(grid.end(), {ndc(c, kSkyColumns), ndc(r, kSkyRows), colour.x, colour.y, colour.z});
    };
    for (int r = 0; r < kSkyRows; ++r)
        for (int c = 0; c < kSkyColumns; ++c) {
            // A cell whose corners all have the clear colour (below the horizon, the sky
            // fades to it) would paint that colour again: every pixel it covers is tested
            // against the depth buffer for nothing.
            if (is_clear(colour_at(c, r)) && is_clear(colour_at(c + 1, r)) && is_clear(colour_at(c, r + 1)) && is_clear(colour_at(c + 1, r + 1)))
                continue;
            corner(c, r), corner(c + 1, r), corner(c + 1, r + 1);
            corner(c, r), corner(c + 1, r + 1), corner(c, r + 1);
        }
    if (grid.empty()) return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    sky_.use();
    glBindVertexArray(sky_vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, sky_vbo_.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(grid.size() / 5));
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

// See-through surfaces (glass) from both sides, far to near.
void SceneRenderer::transparent_pass(const View& view, const ShadowFrame& shadow, const std::vector<const Draw*>& transparent) {
    if (transparent.empty()) return;
    begin_lit(shadow);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Draw* d : transparent) draw_lit(*d, view, shadow);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// 3-D text on its object's x-y plane, one line `character_size` metres high.
void SceneRenderer::text_pass(const View& view, const std::vector<const Text3D*>& texts) {
    std::vector<SpriteVertex> verts;
    for (const Text3D* t : texts) {
        const float line = font_->ascent(false) - font_->descent(false) + font_->line_gap(false);
        const float size = t->character_size * FontAtlas::kBakeSize / std::max(line, 1e-3f);
        const TextStyle base{t->color, size, false, false};
        const TextLayout layout = layout_text(*font_, parse_rich_text(t->text, base), Rect{0, 0, 0, 0}, t->anchor, false);
        const Mat4 model = t->transform().local_to_world();
        for (const GlyphQuad& q : layout.quads) {
            auto v = [&](float x, float y, float u, float w) {
                const Vec3 p = Vec3(model * Vec4(x, y, 0, 1));
                return SpriteVertex{p.x, p.y, p.z, u, w, q.color.r, q.color.g, q.color.b, q.color.a};
            };
            const SpriteVertex a = v(q.x0, q.y0, q.u0, q.v1), b = v(q.x1, q.y0, q.u1, q.v1);
            const SpriteVertex c = v(q.x1 + q.slant, q.y1, q.u1, q.v0), d = v(q.x0 + q.slant, q.y1, q.u0, q.v0);
            verts.insert(verts.end(), {a, b, c, a, c, d});
        }
    }
    draw_sprites(verts, font_texture_, true, false, view.view_proj);
}

// A square facing the camera, `half_size` metres from its centre to each side, with the whole
// texture on it.
void SceneRenderer::append_billboard(std::vector<SpriteVertex>& out, const View& view, const Vec3& centre, float half_size, const Color& colour) {
    const Vec3 r = view.cam_right * half_size, u = view.cam_up * half_size;
    auto v = [&](const Vec3& q, float s, float t) { return SpriteVertex{q.x, q.y, q.z, s, t, colour.r, colour.g, colour.b, colour.a}; };
    const SpriteVertex a = v(centre - r - u, 0, 0), b = v(centre + r - u, 1, 0), c = v(centre + r + u, 1, 1), d = v(centre - r + u, 0, 1);
    out.insert(out.end(), {a, b, c, a, c, d});
}

// Lens flares: glows facing the camera, added to what is behind them, hidden by what is in
// front of them. Drawn a little towards the camera so the lamp's own body does not swallow
// them. The sun, far out along its direction, gets the same glow, which buildings hide.
void SceneRenderer::flare_pass(const View& view, const std::vector<const LensFlare*>& flares) {
    std::vector<SpriteVertex> verts;
    for (const LensFlare* f : flares) {
        const Vec3 p = f->transform().position();
        const Vec3 to_cam = view.cam_pos - p;
        const float dist = glm::length(to_cam);
        if (dist < 0.05f || glm::dot(p - view.cam_pos, view.cam_fwd) <= 0.0f) continue;
        const Vec3 centre = p + to_cam / dist * std::min(0.3f, dist * 0.5f);
        const float b = std::max(f->brightness, 0.0f);
        if (b <= 0.0f) continue;
        const float size = std::max(0.35f, dist * 0.012f) * std::sqrt(b);
        const float alpha = std::min(1.0f, b);
        append_billboard(verts, view, centre, size, Color{f->color.r, f->color.g, f->color.b, f->color.a * alpha});
        append_billboard(verts, view, centre, size * 3.0f, Color{f->color.r, f->color.g, f->color.b, f->color.a * (alpha * 0.35f)});
    }
    if (const Vec3 sun_dir = -view.light_forward; view.sun_intensity > 0.0f && glm::dot(sun_dir, view.cam_fwd) > 0.0f) {
        const Camera& camera = *view.camera;
        const float far = std::max(camera.far_clip, camera.near_clip * 2.0f) * 0.5f;
        const Vec3 centre = view.cam_pos + sun_dir * far;
        const Vec3 tint = glm::min(view.has_light ? view.light_color : Vec3(1.0f, 0.95f, 0.8f), Vec3(1.0f));
        for (auto [size, alpha] : {std::pair{0.025f, 1.0f}, std::pair{0.16f, 0.3f}})
            append_billboard(verts, view, centre, far * size, Color{tint.x, tint.y, tint.z, alpha});
    }
    if (!verts.empty()) draw_sprites(verts, textures_->get("glow"), false, true, view.view_proj);
}

}  // namespace kerb
