#pragma once
// Draws the 3-D scene through the active camera: the MeshFilter meshes of objects with a
// MeshRenderer, lit by the scene's directional light and its ambient light, with shadows from
// the light, distance fog and a sky gradient; then 3-D text and lens flares. Reads the scene
// graph; changes nothing in it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/font_atlas.hpp"
#include "app/desktop/gl_util.hpp"
#include "app/desktop/textures.hpp"
#include "engine/math.hpp"

namespace kerb {

class Engine;
struct Mesh;

class SceneRenderer {
public:
    /// Counts of the last frame (benchmarks, tests).
    struct Stats {
        int draws = 0;
        int culled = 0;
        std::size_t triangles = 0;
        int shadow_casters = 0;
        bool camera = false;
    };

    SceneRenderer(const FontAtlas& font, TextureLibrary& textures) : font_(&font), textures_(&textures) {}

    /// Builds the shaders and the shadow map. `font_texture` is the UI's font atlas.
    bool init(const char* shader_header, GLuint font_texture, std::string& error);
    /// Clears the window and draws the scene; without a camera the window shows the clear
    /// colour only.
    void draw(Engine& engine, Vec2 drawable_size);
    const Stats& stats() const { return stats_; }

    /// Edge length of the square shadow map, texels.
    static constexpr int kShadowSize = 2048;
    /// Half the side of the square around the view that gets shadows, metres.
    static constexpr float kShadowReach = 40.0f;

private:
    struct GpuMesh {
        std::weak_ptr<const Mesh> source;
        gl::VertexArray vao;
        gl::Buffer vbo, ibo;
        GLsizei index_count = 0;
        Vec3 centre{0, 0, 0};
        float radius = 0;
        bool has_uvs = false;
        bool flat = false;  // no thickness along some axis: cannot shadow anything
        bool used = false;
    };
    struct Item {
        const GpuMesh* mesh;
        Mat4 model;
        Color color;
        GLuint texture;
        Vec2 uv_scale;
        bool casts;
        float distance;
    };
    struct SpriteVertex {
        float x, y, z;
        float u, v;
        float r, g, b, a;
    };

    GpuMesh* gpu_mesh(const std::shared_ptr<const Mesh>& mesh);
    void draw_shadow_map(const std::vector<Item>& items, const Mat4& light_view_proj);
    void draw_sprites(const std::vector<SpriteVertex>& vertices, GLuint texture, bool coverage, bool additive, const Mat4& view_proj);

    const FontAtlas* font_;
    TextureLibrary* textures_;
    GLuint font_texture_ = 0;
    gl::Program lit_, depth_, sky_, sprite_;
    gl::Texture shadow_map_;
    gl::Framebuffer shadow_fbo_;
    gl::VertexArray empty_vao_, sprite_vao_;
    gl::Buffer sprite_vbo_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    Stats stats_;
};

}  // namespace kerb
