#include "app/desktop/scene_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/desktop/rich_text.hpp"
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

constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_proj;
uniform mat4 u_shadow_matrix;
uniform vec2 u_uv_scale;
uniform float u_world_uv;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_shadow;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = u_normal_matrix * a_normal;
    // Meshes without texture coordinates (terrain) take them from the ground plan.
    v_uv = mix(a_uv, world.xz * 0.25, u_world_uv) * u_uv_scale;
    v_shadow = u_shadow_matrix * world;
    gl_Position = u_view_proj * world;
}
)";

constexpr const char* kLitFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_shadow;
uniform vec4 u_color;
uniform sampler2D u_texture;
uniform float u_textured;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadows;
uniform float u_shadow_texel;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform float u_fog_density;
out vec4 o_color;
float shadow_at(vec3 n) {
    vec3 p = v_shadow.xyz / v_shadow.w;
    if (u_shadows < 0.5 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float slope = 1.0 - max(dot(n, u_light_dir), 0.0);
    float bias = 0.0006 + 0.0015 * slope;
    float z = p.z - bias;
    float t = u_shadow_texel;
    float s = texture(u_shadow_map, vec3(p.xy + vec2(-t, -t), z));
    s += texture(u_shadow_map, vec3(p.xy + vec2(t, -t), z));
    s += texture(u_shadow_map, vec3(p.xy + vec2(-t, t), z));
    s += texture(u_shadow_map, vec3(p.xy + vec2(t, t), z));
    // Fade out towards the edge of the shadowed square rather than stopping at a line.
    vec2 e = min(p.xy, 1.0 - p.xy);
    float fade = clamp(min(e.x, e.y) * 12.0, 0.0, 1.0);
    return mix(1.0, s * 0.25, fade);
}
void main() {
    vec3 n = normalize(v_normal);
    vec4 tex = texture(u_texture, v_uv);
    vec4 base = u_color * mix(vec4(1.0), tex, u_textured);
    float lambert = max(dot(n, u_light_dir), 0.0);
    float lit = lambert > 0.0 ? shadow_at(n) : 1.0;
    vec3 ambient = u_ambient * mix(0.75, 1.3, n.y * 0.5 + 0.5);
    vec3 colour = base.rgb * (ambient + u_light_color * lambert * lit);
    float dist = length(v_world - u_camera);
    float fog = exp(-pow(dist * u_fog_density, 2.0));
    o_color = vec4(mix(u_fog_color, colour, fog), base.a);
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

constexpr const char* kSkyVertex = R"(
uniform vec3 u_forward;
uniform vec3 u_right;
uniform vec3 u_up;
out vec3 v_ray;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ray = u_forward + p.x * u_right + p.y * u_up;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_ray;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
    vec3 d = normalize(v_ray);
    vec3 c = d.y > 0.0 ? mix(u_horizon, u_zenith, pow(d.y, 0.55)) : mix(u_horizon, u_ground, clamp(-d.y * 6.0, 0.0, 1.0));
    float s = max(dot(d, u_sun_dir), 0.0);
    c += u_sun_color * (pow(s, 900.0) * 1.5 + pow(s, 12.0) * 0.18);
    o_color = vec4(c, 1.0);
}
)";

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

}  // namespace

bool SceneRenderer::init(const char* header, GLuint font_texture, std::string& error) {
    font_texture_ = font_texture;
    if (!lit_.build(header, kLitVertex, kLitFragment, error)) return false;
    if (!depth_.build(header, kDepthVertex, kDepthFragment, error)) return false;
    if (!sky_.build(header, kSkyVertex, kSkyFragment, error)) return false;
    if (!sprite_.build(header, kSpriteVertex, kSpriteFragment, error)) return false;

    shadow_map_ = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, shadow_map_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadow_fbo_ = gl::make_framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_map_.id(), 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "the shadow map framebuffer is incomplete";
        return false;
    }

    empty_vao_ = gl::make_vertex_array();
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

SceneRenderer::GpuMesh* SceneRenderer::gpu_mesh(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh || mesh->indices.empty() || !mesh->valid()) return nullptr;
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end() && it->second.source.lock() == mesh) {
        it->second.used = true;
        return &it->second;
    }
    GpuMesh g;
    g.source = mesh;
    g.used = true;
    const std::size_t n = mesh->positions.size();
    std::vector<float> data;
    data.reserve(n * 8);
    const Vec3 lo = mesh->bounds_min(), hi = mesh->bounds_max();
    g.centre = (lo + hi) * 0.5f;
    g.radius = glm::length(hi - lo) * 0.5f;
    const Vec3 extent = hi - lo;
    g.flat = std::min({extent.x, extent.y, extent.z}) < 0.01f;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = mesh->positions[i];
        const Vec3 nn = i < mesh->normals.size() ? mesh->normals[i] : Vec3(0, 1, 0);
        const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0, 0);
        g.has_uvs |= uv != Vec2(0, 0);
        data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y});
    }
    g.vao = gl::make_vertex_array();
    g.vbo = gl::make_buffer();
    g.ibo = gl::make_buffer();
    glBindVertexArray(g.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)), mesh->indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    g.index_count = static_cast<GLsizei>(mesh->indices.size());
    auto [pos, inserted] = meshes_.insert_or_assign(mesh.get(), std::move(g));
    return &pos->second;
}

void SceneRenderer::draw_shadow_map(const std::vector<Item>& items, const Mat4& light_view_proj) {
    const Frustum f = frustum_of(light_view_proj);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_.id());
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    depth_.use();
    for (const Item& it : items) {
        if (!it.casts || it.mesh->flat || it.color.a < 0.5f) continue;
        const Vec3 c = Vec3(it.model * Vec4(it.mesh->centre, 1));
        const float s = std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
        if (!sphere_visible(f, c, it.mesh->radius * s)) continue;
        const Mat4 mvp = light_view_proj * it.model;
        glUniformMatrix4fv(depth_.uniform("u_mvp"), 1, GL_FALSE, &mvp[0][0]);
        glBindVertexArray(it.mesh->vao.id());
        glDrawElements(GL_TRIANGLES, it.mesh->index_count, GL_UNSIGNED_INT, nullptr);
        ++stats_.shadow_casters;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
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

void SceneRenderer::draw(Engine& engine, Vec2 drawable) {
    stats_ = {};
    for (auto& [k, m] : meshes_) m.used = false;
    const int width = std::max(1, static_cast<int>(drawable.x));
    const int height = std::max(1, static_cast<int>(drawable.y));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    Camera* camera = active_camera(engine);
    const Color clear = camera ? camera->clear_color : Color{0.08f, 0.09f, 0.11f, 1.0f};
    const Vec3 zenith = rgb(clear) * 0.85f;
    const Vec3 horizon = glm::mix(rgb(clear), Vec3(0.86f, 0.9f, 0.94f), 0.6f);
    const Vec3 ground = horizon;
    if (!camera) {
        glClearColor(clear.r, clear.g, clear.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    stats_.camera = true;
    glClearColor(horizon.x, horizon.y, horizon.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const Transform& ct = camera->transform();
    const Vec3 cam_pos = ct.position();
    const Vec3 cam_fwd = ct.forward(), cam_right = ct.right(), cam_up = ct.up();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 view_proj = camera->projection(aspect) * camera->view();
    const Frustum frustum = frustum_of(view_proj);

    // The sun: the first enabled light, else a high afternoon sun.
    Light* light = nullptr;
    engine.visit_objects(false, [&](GameObject& o) {
        if (Light* l = o.get_component<Light>(); l && l->enabled()) light = l;
        return light == nullptr;
    });
    const Light fallback;
    Vec3 light_forward = light ? light->transform().forward() : glm::normalize(Vec3(0.35f, -0.8f, 0.45f));
    if (glm::length(light_forward) < 1e-6f) light_forward = Vec3(0, -1, 0);
    light_forward = glm::normalize(light_forward);
    const Light& sun = light ? *light : fallback;
    const Vec3 light_color = rgb(sun.color) * std::max(sun.intensity, 0.0f);
    const Vec3 ambient = rgb(sun.ambient_color);

    // What to draw.
    std::vector<Item> opaque, transparent;
    std::vector<const LensFlare*> flares;
    std::vector<const Text3D*> texts;
    engine.visit_objects(false, [&](GameObject& o) {
        if (const MeshRenderer* mr = o.get_component<MeshRenderer>(); mr && mr->enabled()) {
            if (const MeshFilter* mf = o.get_component<MeshFilter>()) {
                if (const GpuMesh* g = gpu_mesh(mf->mesh())) {
                    Item it{g, o.transform().local_to_world(), mr->color, 0, mr->texture_scale, mr->cast_shadows, 0};
                    if (!mr->texture.empty()) it.texture = textures_->get(mr->texture);
                    it.distance = glm::length(Vec3(it.model * Vec4(g->centre, 1)) - cam_pos);
                    (mr->color.a < 0.999f ? transparent : opaque).push_back(it);
                }
            }
        }
        for (const LensFlare* f : o.get_components<LensFlare>())
            if (f->enabled()) flares.push_back(f);
        for (const Text3D* t : o.get_components<Text3D>())
            if (t->enabled() && !t->text.empty()) texts.push_back(t);
        return true;
    });
    std::erase_if(meshes_, [](const auto& e) { return e.second.source.expired(); });

    // Shadow map: a square of the ground around what the camera looks at, seen from the
    // light, moved in whole texels so shadows do not crawl as the camera moves.
    std::vector<Item> all = opaque;
    all.insert(all.end(), transparent.begin(), transparent.end());
    const Vec3 light_up = std::abs(light_forward.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Mat4 light_rot = glm::lookAtRH(Vec3(0), light_forward, light_up);
    const Vec3 focus = cam_pos + cam_fwd * (kShadowReach * 0.6f);
    Vec3 fl = Vec3(light_rot * Vec4(focus, 1));
    const float texel = 2.0f * kShadowReach / kShadowSize;
    fl.x = std::floor(fl.x / texel) * texel;
    fl.y = std::floor(fl.y / texel) * texel;
    constexpr float kDepthReach = 200.0f;
    const Mat4 light_proj = glm::orthoRH_NO(fl.x - kShadowReach, fl.x + kShadowReach, fl.y - kShadowReach, fl.y + kShadowReach,
                                            -fl.z - kDepthReach, -fl.z + kDepthReach);
    const Mat4 light_view_proj = light_proj * light_rot;
    const bool shadows = sun.intensity > 0.0f && light_forward.y < -0.05f;
    if (shadows) draw_shadow_map(all, light_view_proj);
    glViewport(0, 0, width, height);
    const Mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    const Mat4 shadow_matrix = bias * light_view_proj;

    // Lit geometry: opaque near to far, then see-through far to near.
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.distance < b.distance; });
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
    const float fog_density = 2.5f / std::max(camera->far_clip, 1.0f);
    lit_.use();
    glUniformMatrix4fv(lit_.uniform("u_view_proj"), 1, GL_FALSE, &view_proj[0][0]);
    glUniformMatrix4fv(lit_.uniform("u_shadow_matrix"), 1, GL_FALSE, &shadow_matrix[0][0]);
    glUniform1i(lit_.uniform("u_texture"), 0);
    glUniform1i(lit_.uniform("u_shadow_map"), 1);
    glUniform1f(lit_.uniform("u_shadows"), shadows ? 1.0f : 0.0f);
    glUniform1f(lit_.uniform("u_shadow_texel"), 0.75f / kShadowSize);
    glUniform3fv(lit_.uniform("u_light_dir"), 1, &(-light_forward)[0]);
    glUniform3fv(lit_.uniform("u_light_color"), 1, &light_color[0]);
    glUniform3fv(lit_.uniform("u_ambient"), 1, &ambient[0]);
    glUniform3fv(lit_.uniform("u_camera"), 1, &cam_pos[0]);
    glUniform3fv(lit_.uniform("u_fog_color"), 1, &horizon[0]);
    glUniform1f(lit_.uniform("u_fog_density"), fog_density);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_map_.id());
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Both sides of every triangle are drawn and lit by the mesh's own normals: meshes made
    // by code or written in scene data are not all wound the same way round, and the depth
    // test hides the far sides of closed shapes anyway.
    glDisable(GL_CULL_FACE);
    const GLuint white = textures_->white();
    auto draw_items = [&](const std::vector<Item>& items) {
        for (const Item& it : items) {
            const Vec3 c = Vec3(it.model * Vec4(it.mesh->centre, 1));
            const float s = std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
            if (!sphere_visible(frustum, c, it.mesh->radius * s)) {
                ++stats_.culled;
                continue;
            }
            const glm::mat3 linear(it.model);
            const glm::mat3 normal_matrix = glm::transpose(glm::inverse(linear));
            glUniformMatrix4fv(lit_.uniform("u_model"), 1, GL_FALSE, &it.model[0][0]);
            glUniformMatrix3fv(lit_.uniform("u_normal_matrix"), 1, GL_FALSE, &normal_matrix[0][0]);
            glUniform4f(lit_.uniform("u_color"), it.color.r, it.color.g, it.color.b, it.color.a);
            glUniform2f(lit_.uniform("u_uv_scale"), it.uv_scale.x, it.uv_scale.y);
            glUniform1f(lit_.uniform("u_world_uv"), it.mesh->has_uvs ? 0.0f : 1.0f);
            glUniform1f(lit_.uniform("u_textured"), it.texture ? 1.0f : 0.0f);
            glBindTexture(GL_TEXTURE_2D, it.texture ? it.texture : white);
            glBindVertexArray(it.mesh->vao.id());
            glDrawElements(GL_TRIANGLES, it.mesh->index_count, GL_UNSIGNED_INT, nullptr);
            ++stats_.draws;
            stats_.triangles += static_cast<std::size_t>(it.mesh->index_count) / 3;
        }
    };
    draw_items(opaque);

    // The sky fills what no geometry covered.
    {
        const float tan_y = std::tan(glm::radians(std::clamp(camera->field_of_view, 1.0f, 179.0f)) * 0.5f);
        const Vec3 right = cam_right * (tan_y * aspect), up = cam_up * tan_y;
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        sky_.use();
        glUniform3fv(sky_.uniform("u_forward"), 1, &cam_fwd[0]);
        glUniform3fv(sky_.uniform("u_right"), 1, &right[0]);
        glUniform3fv(sky_.uniform("u_up"), 1, &up[0]);
        glUniform3fv(sky_.uniform("u_zenith"), 1, &zenith[0]);
        glUniform3fv(sky_.uniform("u_horizon"), 1, &horizon[0]);
        glUniform3fv(sky_.uniform("u_ground"), 1, &ground[0]);
        const Vec3 sun_dir = -light_forward;
        const Vec3 sun_color = light ? light_color : Vec3(1.0f, 0.95f, 0.8f);
        glUniform3fv(sky_.uniform("u_sun_dir"), 1, &sun_dir[0]);
        glUniform3fv(sky_.uniform("u_sun_color"), 1, &sun_color[0]);
        glBindVertexArray(empty_vao_.id());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }

    if (!transparent.empty()) {
        lit_.use();
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        draw_items(transparent);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // 3-D text on its object's x-y plane, one line `character_size` metres high.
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
    draw_sprites(verts, font_texture_, true, false, view_proj);

    // Lens flares: glows facing the camera, added to what is behind them, hidden by what is
    // in front of them. Drawn a little towards the camera so the lamp's own body does not
    // swallow them.
    verts.clear();
    for (const LensFlare* f : flares) {
        const Vec3 p = f->transform().position();
        const Vec3 to_cam = cam_pos - p;
        const float dist = glm::length(to_cam);
        if (dist < 0.05f || glm::dot(p - cam_pos, cam_fwd) <= 0.0f) continue;
        const Vec3 centre = p + to_cam / dist * std::min(0.3f, dist * 0.5f);
        const float b = std::max(f->brightness, 0.0f);
        if (b <= 0.0f) continue;
        auto quad = [&](float size, float alpha) {
            const Vec3 r = cam_right * size, u = cam_up * size;
            const float cr = f->color.r, cg = f->color.g, cb = f->color.b, ca = f->color.a * alpha;
            auto v = [&](const Vec3& q, float s, float t) { return SpriteVertex{q.x, q.y, q.z, s, t, cr, cg, cb, ca}; };
            const SpriteVertex a = v(centre - r - u, 0, 0), bb = v(centre + r - u, 1, 0), c = v(centre + r + u, 1, 1), d = v(centre - r + u, 0, 1);
            verts.insert(verts.end(), {a, bb, c, a, c, d});
        };
        const float size = std::max(0.35f, dist * 0.012f) * std::sqrt(b);
        quad(size, std::min(1.0f, b));
        quad(size * 3.0f, std::min(1.0f, b) * 0.35f);
    }
    if (!verts.empty()) draw_sprites(verts, textures_->get("glow"), false, true, view_proj);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace kerb
