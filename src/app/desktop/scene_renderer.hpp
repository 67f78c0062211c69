#pragma once
// Draws the 3-D scene through the active camera: the MeshFilter meshes of objects with a
// MeshRenderer, lit by the scene's directional light and its ambient light, with shadows from
// the light, distance fog and a sky gradient; then 3-D text and lens flares. Reads the scene
// graph; changes nothing in it.
//
// Software OpenGL pays for every draw call, so scenery that stands still is merged into a few
// large batches in world space (by texture and by area of the ground), rebuilt whenever the
// set of still objects changes; moving objects are drawn one by one.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/font_atlas.hpp"
#include "app/desktop/gl_util.hpp"
#include "app/desktop/static_batches.hpp"
#include "app/desktop/textures.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Camera;
class Component;
class Engine;
class LensFlare;
class MeshFilter;
class Text3D;
struct Mesh;

class SceneRenderer {
public:
    /// Counts of the last frame (benchmarks, tests).
    struct Stats {
        int draws = 0;
        int culled = 0;
        std::size_t triangles = 0;
        int shadow_casters = 0;
        int batches = 0;        ///< draws of merged static geometry
        int batch_rebuilds = 0; ///< times the static geometry was merged again, since start
        bool camera = false;
        /// Nothing in the picture changed: the last frame's 3-D picture was shown again.
        bool reused = false;
        int width = 0, height = 0;  ///< pixels the 3-D picture was drawn at (see the render scale)
    };

    SceneRenderer(const FontAtlas& font, TextureLibrary& textures) : font_(&font), textures_(&textures) {}

    /// Builds the shaders and the shadow map. `font_texture` is the UI's font atlas.
    bool init(const char* shader_header, GLuint font_texture, std::string& error);
    /// Starts building every shader, waiting for none (see gl::ProgramVariants::start_all):
    /// called before `init` (with the same header), the driver builds them while the caller
    /// goes on, and `init` waits only for those it checks.
    void start_shaders(const char* shader_header);
    /// Clears the window and draws the scene, pass by pass in the order written above its
    /// definition; without a camera the window shows the clear colour only.
    void draw(Engine& engine, Vec2 drawable_size);
    /// Lit shader variants not built yet, and one built now (false: none was left); see
    /// gl::ProgramVariants::build_next.
    std::size_t shaders_to_build() const { return lit_.untried(); }
    bool build_shader_ahead() { return lit_.build_next(); }
    const Stats& stats() const { return stats_; }

    /// Share of the window's width and height the 3-D picture is drawn at, then stretched to
    /// the window (the UI is drawn at full size over it, so it stays sharp); 0.5 shades a
    /// quarter of the pixels. Clamped to kMinRenderScale..1 (default 1).
    void set_render_scale(float scale);
    float render_scale() const { return render_scale_; }
    static constexpr float kMinRenderScale = 0.25f;
    /// Shows the last picture again while nothing in it changes (default on; off draws every
    /// frame, to compare).
    void set_hold_frames(bool on) { hold_frames_ = on; }

    /// Fragments each pass of a frame wrote (passed the depth test), counted by the driver:
    /// set against the picture's pixels, how much of it was shaded more than once.
    struct Fragments {
        std::uint64_t opaque = 0;       ///< solid things
        std::uint64_t sky = 0;          ///< the sky, where nothing covered the picture
        std::uint64_t transparent = 0;  ///< see-through things
        std::uint64_t shadow = 0;       ///< the shadow map drawn for the next frame, texels
    };
    /// Counts each pass's fragments from the next frame drawn on (default off: the counting
    /// costs the driver a little, and reading the counts waits for the frame). Benchmarks only;
    /// the browser's WebGL has no count of samples and counts nothing.
    void set_count_fragments(bool on);
    /// The counts of the last frame drawn, waiting for it to finish; zeros for a held picture
    /// or when not counting.
    Fragments fragments();

    /// Edge length of the square shadow map, texels.
    static constexpr int kShadowSize = 1024;
    /// Half the side of the square around the view that gets shadows, metres.
    static constexpr float kShadowReach = 32.0f;
    /// Texels the still scenery's shadow map reaches past the frame's square on each side: the
    /// square may wander this far before that map is drawn again.
    static constexpr int kStillShadowMargin = 256;
    /// Frames an object's pose must stand still before it is merged with the static scenery.
    static constexpr int kStillFrames = 30;

private:
    // One draw: a mesh of its own with its object's pose, or a batch of static geometry
    // already in world space.
    struct Draw {
        GLuint vao = 0;
        GLsizei first = 0, index_count = 0;  // the run of the vertex array's indices drawn
        GLuint coarse_vao = 0;  // the same with fewer triangles, for far off and shadows (0: none)
        GLsizei coarse_first = 0, coarse_count = 0;
        // The last this many indices of the fine and of the coarse run are turned from the sun:
        // drawn without the shadow lookup, which cannot change them.
        GLsizei turned_away = 0, coarse_turned_away = 0;
        // Merged scenery: which of the sunlit and the turned-away part to draw first, for a
        // camera looking along each of kViewAxis (see `StaticBatch::lead`).
        std::array<Lead, kViewAxes> lead{};
        // The run drawn into the shadow map, of the coarse vertex array when there is one.
        GLsizei shadow_first = 0, shadow_count = 0;
        Mat4 model{1.0f};
        Color color{1, 1, 1, 1};
        GLuint texture = 0;
        Vec2 uv_scale{1, 1};
        bool world_uv = false;
        bool casts = true;
        bool thin = false;   // lies on the ground (roads, markings): drawn after solid things
        bool panel = false;  // upright, under kThinObject thick (windows, signs on a wall): drawn a little ahead of solid things
        float top = 0;       // highest point, world y
        Vec3 centre{0, 0, 0};  // world bounding sphere
        float radius = 0;
        float distance = 0;
    };
    struct GpuMesh {
        std::weak_ptr<const Mesh> source;
        gl::VertexArray vao;
        gl::Buffer vbo, ibo;
        GLsizei index_count = 0;
        Vec3 lo{0, 0, 0}, hi{0, 0, 0};
        bool has_uvs = false;
        bool flat = false;  // no thickness along some axis: cannot shadow anything
    };
    // An object seen in earlier frames: how long its pose has stood still.
    struct Tracked {
        Ref<Component> renderer;
        Mat4 model{1.0f};
        int still_frames = 0;
        bool seen = false;
    };
    // Merged still scenery: its fine and coarse triangles are runs of one index list over one
    // set of vertices.
    struct Batch {
        gl::VertexArray vao;
        gl::Buffer vbo, ibo;
        Draw draw;
    };
    // A coarse make of a round primitive, kept while some object of that shape is drawn.
    struct Coarse {
        std::shared_ptr<const Mesh> mesh;
        bool used = false;
    };
    struct Candidate;
    struct SpriteVertex {
        float x, y, z;
        float u, v;
        float r, g, b, a;
    };

    struct View;
    struct Gathered;
    struct DrawLists;
    struct ShadowFrame;
    // Where a frame's shadow map lies, seen from the light: the square's centre in whole
    // texels, and the middle of the depth it holds, metres along the light.
    struct ShadowSquare {
        Mat4 light_rot{1.0f};
        int x = 0, y = 0;
        float z = 0;
    };
    // Edge length of the still scenery's shadow map, texels.
    static constexpr int kStillShadowSize = kShadowSize + 2 * kStillShadowMargin;

    // The passes of a frame, in the order `draw` runs them.
    View view_of(Engine& engine, const Camera& camera, int width, int height);
    Gathered gather(Engine& engine);
    void static_batch_pass(const View& view, const std::vector<Candidate>& statics);
    DrawLists draw_lists(const std::vector<Candidate>& movers, const View& view);
    ShadowFrame shadow_pass(const View& view, const std::vector<const Draw*>& casters);
    void next_shadow_pass(const std::vector<const Draw*>& casters);
    void cull_and_order(const View& view, DrawLists& lists);
    void opaque_pass(const View& view, const ShadowFrame& shadow, const std::vector<const Draw*>& opaque);
    void sky_pass(const View& view);
    void transparent_pass(const View& view, const ShadowFrame& shadow, const std::vector<const Draw*>& transparent);
    void text_pass(const View& view, const std::vector<const Text3D*>& texts);
    void flare_pass(const View& view, const std::vector<const LensFlare*>& flares);

    std::uint64_t frame_key(const View& view, const Gathered& scene, int width, int height) const;
    // The 3-D picture's own framebuffer at `width` x `height` (made again on a change of
    // size); false when the driver cannot make it.
    bool ensure_target(int width, int height);
    // Stretches the held picture (`from_w` x `from_h`) over the window.
    void show_target(int from_w, int from_h, int width, int height);

    GpuMesh* gpu_mesh(const std::shared_ptr<const Mesh>& mesh);
    std::shared_ptr<const Mesh> coarse_mesh(const MeshFilter& filter);
    // Merges `statics` again, split by the direction towards the sun `to_sun`.
    void rebuild_batches(const std::vector<Candidate>& statics, const Vec3& to_sun);
    // Map `target` for `square`: the still scenery's map copied in, the moving `casters` drawn
    // over it.
    void draw_shadow_map(const std::vector<const Draw*>& casters, const ShadowSquare& square, int target);
    // The still scenery's map up to date for `square`: drawn again when the batches or the sun
    // changed, or the square has left its margin. Sets the square's depth middle to the map's,
    // so the two hold the same depths.
    void update_still_shadow(ShadowSquare& square);
    // Casters of `draws` that stand over the box `light_view_proj` sees, drawn into the bound
    // depth target.
    void draw_casters(const std::vector<const Draw*>& draws, const Mat4& light_view_proj);
    static Mat4 shadow_projection(const ShadowSquare& square, int margin);
    // The lit shader's variants (`lit_`), by bits: kTextured samples the draw's texture,
    // kShadowed reads the shadow map.
    static constexpr int kTextured = 1, kShadowed = 2;
    // Starts a lit pass: binds the shadow map; each variant gets what it reads for the whole
    // frame (view, sun, fog, shadow matrix) at its first draw; `draw_lit` then picks the
    // variant a draw needs and sets what belongs to it.
    void begin_lit(const ShadowFrame& shadow);
    void set_lit_frame(gl::Program& program, const View& view, const ShadowFrame& shadow);
    void draw_lit(const Draw& d, const View& view, const ShadowFrame& shadow);
    // `count` indices from `first` of `d`'s fine or `coarse` vertex array, with `variant`.
    void draw_lit_run(const Draw& d, const View& view, const ShadowFrame& shadow, int variant, bool coarse, GLsizei first, GLsizei count);
    static gl::ProgramVariants make_lit(const char* shader_header);
    // The passes counted by `set_count_fragments`, each a query of `fragment_queries_`.
    enum CountedPass { kOpaqueCount, kSkyCount, kTransparentCount, kShadowCount, kCountedPasses };
    void begin_count(CountedPass pass);
    void end_count(CountedPass pass);
    static void append_billboard(std::vector<SpriteVertex>& out, const View& view, const Vec3& centre, float half_size, const Color& colour);
    void draw_sprites(const std::vector<SpriteVertex>& vertices, GLuint texture, bool coverage, bool additive, const Mat4& view_proj);

    const FontAtlas* font_;
    TextureLibrary* textures_;
    GLuint font_texture_ = 0;
    gl::ProgramVariants lit_;
    std::uint64_t lit_frame_ = 0;
    std::uint64_t lit_stamp_[4] = {0, 0, 0, 0};  // the `lit_frame_` each variant's per-frame uniforms were set for
    int lit_current_ = -1;
    gl::Program depth_, sky_, sprite_;
    // Two shadow maps in turn: a frame reads the map the last frame drew and, after its own
    // draws, draws the next frame's. The software rasteriser takes one framebuffer's draws at
    // a time: the picture's start as soon as the map is bound, and the map is filled after
    // them, instead of the picture waiting for its map. Shadows trail their casters by one
    // frame.
    gl::Texture shadow_maps_[2];
    gl::Framebuffer shadow_fbos_[2];
    Mat4 shadow_view_proj_[2]{Mat4(1.0f), Mat4(1.0f)};
    bool shadow_ready_[2] = {false, false};
    int shadow_read_ = 0;
    bool shadow_next_ = false;  // `next_shadow_pass` has a map to draw, for `shadow_next_square_`
    ShadowSquare shadow_next_square_;
    // The still scenery seen from the light over the frame's square and kStillShadowMargin
    // texels round it, drawn only when it no longer covers the square: each frame's map starts
    // as a copy of its part, and only the moving casters are drawn over that. Copying is a
    // plain copy of memory in a software rasteriser (though one that waits for the picture
    // before it); a clear and a redraw of the scenery is much more.
    gl::Texture still_shadow_map_;
    gl::Framebuffer still_shadow_fbo_;
    bool still_shadow_ready_ = false;
    ShadowSquare still_shadow_square_;
    std::uint64_t still_shadow_batches_ = 0;  // `batch_signature_` it was drawn from
    gl::VertexArray sky_vao_, sprite_vao_;
    gl::Buffer sky_vbo_, sprite_vbo_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<std::string, Coarse> coarse_meshes_;
    std::unordered_map<const Component*, Tracked> tracked_;
    std::vector<Batch> batches_;
    std::uint64_t batch_signature_ = 0;
    Stats stats_;
    // The picture's own framebuffer: drawn into below render scale 1, and holding the last
    // picture while nothing moves.
    gl::Texture target_colour_;
    gl::Renderbuffer target_depth_;
    gl::Framebuffer target_fbo_;
    int target_width_ = 0, target_height_ = 0;
    bool target_failed_ = false;
    GLuint frame_fbo_ = 0;           // what this frame's passes draw into
    float render_scale_ = 1.0f;
    bool hold_frames_ = true;
    std::uint64_t frame_key_ = 0;    // of the last frame drawn or shown
    bool held_ = false;              // the target holds the picture of `frame_key_`
    bool count_fragments_ = false;
    gl::Query fragment_queries_[kCountedPasses];
    bool counted_[kCountedPasses] = {};  // the query was run in the last frame drawn
};

}  // namespace kerb
