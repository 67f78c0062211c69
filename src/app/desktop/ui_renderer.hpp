#pragma once
// Draws the UI canvas over the 3-D view: images (plain, textured, circles, rounded panels,
// filled bars and dials), labels with rich text, sliders, pressed and disabled buttons, and
// rotated widgets such as the steering wheel. Reads the widget model; changes nothing in it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/desktop/canvas_view.hpp"
#include "app/desktop/font_atlas.hpp"
#include "app/desktop/gl_util.hpp"
#include "app/desktop/text_layout.hpp"
#include "app/desktop/textures.hpp"

namespace kerb {

class Engine;
class Text;

class UiRenderer {
public:
    UiRenderer(const FontAtlas& font, TextureLibrary& textures) : font_(&font), textures_(&textures) {}

    /// Builds the shader and uploads the font. Needs a current context.
    bool init(const char* shader_header, std::string& error);
    /// Starts building every shader variant, waiting for none (see gl::ProgramVariants::start_all):
    /// called before `init` (with the same header), the driver builds them while the caller
    /// goes on, and `init` waits only for the one it checks.
    void start_shaders(const char* shader_header);
    /// Draws every widget of the engine's canvases, in draw order, over the whole window.
    void draw(Engine& engine, const CanvasView& view);
    /// The font atlas on the GPU (coverage in the red channel), for 3-D text.
    GLuint font_texture() const { return font_texture_.id(); }
    /// Shader variants not built yet, and one built now (false: none was left); see
    /// gl::ProgramVariants::build_next.
    std::size_t shaders_to_build() const { return programs_.untried(); }
    bool build_shader_ahead() { return programs_.build_next(); }

private:
    struct Vertex {
        float x, y;    // canvas units
        float u, v;
        unsigned char rgba[4];
        float lx, ly;  // from the shape's centre, canvas units
        float hx, hy;  // the shape's half size
    };
    // How a batch's pixels are coloured: the fragment shader's variant (its MODE).
    enum class Shade { plain, texture, glyph, ellipse, rounded };
    static constexpr int kShades = 5;
    struct Batch {
        GLuint texture = 0;
        Shade shade = Shade::plain;
        int scissor[4] = {0, 0, 0, 0};
        bool clipped = false;
        int first = 0, count = 0;
    };
    struct Clip {
        bool on = false;
        Rect rect;
    };
    struct CachedText {
        std::string text;
        float size = 0;
        Color color;
        bool bold = false, rich = false;
        TextAlign align = TextAlign::middle_center;
        Rect rect;
        TextLayout layout;
        bool used = false;
    };

    static gl::ProgramVariants make_programs(const char* shader_header);
    void set_state(GLuint texture, Shade shade, const Clip& clip);
    void push(const Affine2& place, const Vertex& v);
    void image_quad(const Affine2& place, const Rect& r, float fill_w, float fill_h, const Color& c, const Rect& shape);
    void radial(const Affine2& place, const Rect& r, float amount, const Color& c);
    const TextLayout& text_layout(const Text& text, const Rect& rect);

    const FontAtlas* font_;
    TextureLibrary* textures_;
    gl::ProgramVariants programs_;
    gl::Texture font_texture_;
    gl::VertexArray vao_;
    gl::Buffer vbo_;
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    CanvasView view_;
    std::unordered_map<const Text*, CachedText> text_cache_;
};

/// Colour multiplier of a widget from the nearest button at or above it: pressed buttons
/// darken, buttons that cannot be pressed fade. `own_graphic` is true for the button's own
/// image, which takes the whole tint; its labels only fade.
Color button_tint(const GameObject& widget, bool own_graphic);

/// True for an Image sprite the interface draws as a shape of its own ("circle", "rounded")
/// rather than from a texture.
bool is_drawn_shape(std::string_view sprite);

}  // namespace kerb
