/*
 * Turns the widgets of an engine's UI into one list of triangles each frame and draws it with
 * OpenGL. Shaders and buffers are made once by `init`. After that `draw` walks the widgets in draw
 * order, opens or extends a batch with `set_state`, and appends vertices through `push`, which
 * counts them into the newest batch. Only when every widget is in the list are the vertices
 * uploaded and the batches drawn, in the order they were opened. Text layouts are kept between
 * frames and dropped once a frame goes by without them.
 */
#include "app/desktop/ui_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace kerb {

namespace {

// Positions arrive in canvas units, become window pixels by scale and offset, then clip space:
// pixel 200 of an 800 wide window gives 200 / 800 * 2 - 1 = -0.5. Y is not flipped, so pixel 0 is
// the bottom row, as glScissor also counts.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_shape;
uniform float u_scale;
uniform vec2 u_offset;
uniform vec2 u_window;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shape;
void main() {
    vec2 pixel = a_position * u_scale + u_offset;
    gl_Position = vec4(pixel / u_window * 2.0 - 1.0, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
    v_shape = a_shape;
}
)";

// One variant of the fragment shader per kind of shape (MODE, see `Shade`), chosen per batch:
// a software rasteriser runs every side of a branch, so a plain panel would pay for the
// texture, the glyph and both outlines.
constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shape;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    vec4 c = v_color;
#if MODE == 1
    c *= texture(u_texture, v_uv);
#elif MODE == 2
    c.a *= texture(u_texture, v_uv).r;
#elif MODE >= 3
    vec2 h = max(v_shape.zw, vec2(1e-4));
#if MODE == 3
    float d = (length(v_shape.xy / h) - 1.0) * min(h.x, h.y);
#else
    float r = min(min(h.x, h.y), 14.0);
    vec2 q = abs(v_shape.xy) - h + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
#endif
    c.a *= clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
#endif
#if MODE != 0
    if (c.a <= 0.0) discard;
#endif
    o_color = c;
}
)";

// Clamps first, since converting an out-of-range float to a byte is undefined; adding 0.5 rounds
// to nearest, so 0.5 becomes 128.
unsigned char to_byte(float f) { return static_cast<unsigned char>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

Color multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// The shapes `draw` gives a Shade of their own; keep the two in step.
bool is_drawn_shape(std::string_view sprite) { return sprite == "circle" || sprite == "rounded"; }

// The tint a widget takes from the button it belongs to, multiplied into its colour by `draw`.
// `own_graphic` is true for the widget's image and false for its text, so a press darkens the
// button's own image but not its label, while a button that is not interactable fades both to half
// alpha.
Color button_tint(const GameObject& widget, bool own_graphic) {
    // Hold-down controls (accelerator, brake, steering buttons) take presses through event
    // triggers rather than buttons; they darken while held all the same.
    if (own_graphic && widget.get_component<EventTrigger>() && widget.engine().ui().pressing(widget)) return {0.7f, 0.7f, 0.7f, 1.0f};
    // The search begins at the widget itself, so the nearest enabled Button decides. A disabled
    // Button component is passed over and the search goes on above it.
    for (const GameObject* o = &widget; o; o = o->parent()) {
        if (const Button* b = o->get_component<Button>(); b && b->enabled()) {
            const bool own = own_graphic && o == &widget;
            if (!b->interactable) return own ? Color{0.78f, 0.78f, 0.78f, 0.5f} : Color{1, 1, 1, 0.5f};
            if (b->pressed() && own) return {0.7f, 0.7f, 0.7f, 1.0f};
            return {1, 1, 1, 1};
        }
        // Tested after the Button, so a Button on the canvas object itself still counts, but
        // nothing above it does.
        if (o->get_component<Canvas>()) break;
    }
    return {1, 1, 1, 1};
}

// The position in `defines` is the MODE number and also the Shade value `draw` passes to
// `programs_.get`, so the Shade values must stay in step with the MODE tests in the fragment
// shader.
gl::ProgramVariants UiRenderer::make_programs(const char* header) {
    std::vector<std::string> defines;
    for (int shade = 0; shade < kShades; ++shade) defines.push_back("#define MODE " + std::to_string(shade) + "\n");
    return gl::ProgramVariants(header, kVertex, kFragment, std::move(defines));
}

// Optional, and of use only before `init`, which keeps programs that already exist and then
// ignores its own header.
void UiRenderer::start_shaders(const char* header) {
    programs_ = make_programs(header);
    programs_.start_all();
}

bool UiRenderer::init(const char* header, std::string& error) {
    if (programs_.size() == 0) programs_ = make_programs(header);
    // The plain variant now, so a driver that cannot build the shader is found at start-up.
    if (!programs_.get(0)) return error = programs_.error(0), false;
    font_texture_ = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, font_texture_.id());
    // The atlas has one byte per pixel with no padding between rows. With OpenGL's default
    // alignment of 4, a row 510 pixels wide would be read as 512 bytes and each following row
    // would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Mipmaps down to the level the atlas is padded for: labels a few pixels high (a small
    // window) sample a level near their own size, so thin strokes such as an "i" stay.
    gl::upload_mipmapped(GL_R8, GL_RED, font_->width(), font_->height(), font_->pixels().data(), FontAtlas::kMipLevels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    vao_ = gl::make_vertex_array();
    vbo_ = gl::make_buffer();
    // The vertex array remembers the attribute layout and the buffer bound here, so `draw` can
    // refill the same buffer without describing it again.
    glBindVertexArray(vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.id());
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // GL_TRUE maps bytes 0 to 255 back to 0 to 1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    glEnableVertexAttribArray(3);
    // Reads four floats starting at `lx`, so `lx`, `ly`, `hx` and `hy` must stay next to each
    // other in that order in Vertex.
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, lx)));
    glBindVertexArray(0);
    return true;
}

// Makes the newest batch one with this texture, shade and clip. It must come before the `push`
// calls that rely on it.
void UiRenderer::set_state(GLuint texture, Shade shade, const Clip& clip) {
    // Stays all zero without a clip, so that two unclipped states compare equal.
    int sc[4] = {0, 0, 0, 0};
    if (clip.on) {
        const Vec2 a = view_.canvas_to_window({clip.rect.x, clip.rect.y});
        const Vec2 b = view_.canvas_to_window({clip.rect.x + clip.rect.width, clip.rect.y + clip.rect.height});
        // Rounds outwards so that partly covered pixels are kept: a clip from 10.4 to 20.2 starts
        // at 10 and is 21 - 10 = 11 pixels wide.
        sc[0] = static_cast<int>(std::floor(a.x));
        sc[1] = static_cast<int>(std::floor(a.y));
        sc[2] = std::max(0, static_cast<int>(std::ceil(b.x)) - sc[0]);
        sc[3] = std::max(0, static_cast<int>(std::ceil(b.y)) - sc[1]);
    }
    if (!batches_.empty()) {
        const Batch& last = batches_.back();
        // Only the newest batch may be extended. Joining an earlier one with the same state would
        // paint these vertices beneath whatever was added in between.
        if (last.texture == texture && last.shade == shade && last.clipped == clip.on && std::equal(sc, sc + 4, last.scissor)) return;
    }
    Batch b;
    b.texture = texture;
    b.shade = shade;
    b.clipped = clip.on;
    std::copy(sc, sc + 4, b.scissor);
    b.first = static_cast<int>(vertices_.size());
    batches_.push_back(b);
}

// Needs an open batch, as it counts into `batches_.back()`. Only the position is transformed; `lx`
// to `hy` stay in the widget's own space, so rounded outlines turn with the widget.
void UiRenderer::push(const Affine2& place, const Vertex& v) {
    Vertex out = v;
    const Vec2 p = place.apply({v.x, v.y});
    out.x = p.x;
    out.y = p.y;
    vertices_.push_back(out);
    ++batches_.back().count;
}

// Draws the lower left part of `r`, while texture coordinates and outline are measured against the
// whole of `shape`. A fill therefore crops instead of squeezing: at `fill_w` 0.25 a 200 wide image
// is drawn 50 wide, with u running from 0 to 0.25.
void UiRenderer::image_quad(const Affine2& place, const Rect& r, float fill_w, float fill_h, const Color& c, const Rect& shape) {
    const Vec2 centre = shape.center();
    const Vec2 half{shape.width * 0.5f, shape.height * 0.5f};
    auto vertex = [&](float x, float y) {
        Vertex v{};
        v.x = x;
        v.y = y;
        v.u = shape.width != 0 ? (x - shape.x) / shape.width : 0;
        v.v = shape.height != 0 ? (y - shape.y) / shape.height : 0;
        v.rgba[0] = to_byte(c.r);
        v.rgba[1] = to_byte(c.g);
        v.rgba[2] = to_byte(c.b);
        v.rgba[3] = to_byte(c.a);
        // Offset from the centre and half size, from which the fragment shader works out the
        // distance to the outline of an ellipse or rounded rectangle.
        v.lx = x - centre.x;
        v.ly = y - centre.y;
        v.hx = half.x;
        v.hy = half.y;
        return v;
    };
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width * fill_w, y1 = r.y + r.height * fill_h;
    const Vertex a = vertex(x0, y0), b = vertex(x1, y0), cc = vertex(x1, y1), d = vertex(x0, y1);
    for (const Vertex* v : {&a, &b, &cc, &a, &cc, &d}) push(place, *v);
}

void UiRenderer::radial(const Affine2& place, const Rect& r, float amount, const Color& c) {
    // A pie from the bottom centre, clockwise, as dials fill; its edge follows the rectangle.
    const Vec2 centre = r.center();
    const Vec2 half{r.width * 0.5f, r.height * 0.5f};
    auto on_box = [&](float angle) {
        const Vec2 d{std::cos(angle), std::sin(angle)};
        // Distance along the ray to the vertical sides, then to the horizontal ones; the nearer is
        // where it leaves the box. The huge value stands for a ray parallel to a side and avoids
        // dividing by zero. For a half size of 50 x 20 and angle 0, that is min(50, 1e30) = 50.
        const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
        const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
        return centre + d * std::min(tx, ty);
    };
    auto vertex = [&](Vec2 p) {
        Vertex v{};
        v.x = p.x;
        v.y = p.y;
        v.u = r.width != 0 ? (p.x - r.x) / r.width : 0;
        v.v = r.height != 0 ? (p.y - r.y) / r.height : 0;
        v.rgba[0] = to_byte(c.r);
        v.rgba[1] = to_byte(c.g);
        v.rgba[2] = to_byte(c.b);
        v.rgba[3] = to_byte(c.a);
        v.lx = p.x - centre.x;
        v.ly = p.y - centre.y;
        v.hx = half.x;
        v.hy = half.y;
        return v;
    };
    constexpr float kTwoPi = 6.2831853f;
    const float start = -kTwoPi / 4;  // straight down
    // A full turn has 64 slices and a quarter 16, so no slice spans more than 1/64 of a turn.
    const int steps = std::max(1, static_cast<int>(std::ceil(amount * 64)));
    const Vertex mid = vertex(centre);
    for (int i = 0; i < steps; ++i) {
        // Angles decrease, which is clockwise with y up. The end of one slice comes from the same
        // formula as the start of the next, so they meet without a gap.
        const float a0 = start - kTwoPi * amount * static_cast<float>(i) / steps;
        const float a1 = start - kTwoPi * amount * static_cast<float>(i + 1) / steps;
        push(place, mid);
        push(place, vertex(on_box(a1)));
        push(place, vertex(on_box(a0)));
    }
}

// Lays text out again only when something the layout depends on has changed. Entries are keyed by
// the component's address, and comparing all inputs also catches another Text at a reused address.
// The button tint is left out on purpose of the comparison: `draw` applies it per glyph, so a
// press costs no new layout.
const TextLayout& UiRenderer::text_layout(const Text& text, const Rect& rect) {
    CachedText& c = text_cache_[&text];
    c.used = true;
    // A layout without lines is not reused, which also covers an entry just created by the lookup.
    const bool same = c.text == text.text && c.size == text.font_size && c.color == text.color && c.bold == text.bold &&
                      c.rich == text.rich_text && c.align == text.alignment && c.rect.x == rect.x && c.rect.y == rect.y &&
                      c.rect.width == rect.width && c.rect.height == rect.height && c.layout.lines > 0;
    if (same) return c.layout;
    c.text = text.text;
    c.size = text.font_size;
    c.color = text.color;
    c.bold = text.bold;
    c.rich = text.rich_text;
    c.align = text.alignment;
    c.rect = rect;
    const TextStyle base{text.color, text.font_size, text.bold, false};
    const std::vector<TextRun> runs = text.rich_text ? parse_rich_text(text.text, base) : std::vector<TextRun>{{text.text, base}};
    c.layout = layout_text(*font_, runs, rect, text.alignment);
    return c.layout;
}

void UiRenderer::draw(Engine& engine, const CanvasView& view) {
    view_ = view;
    vertices_.clear();
    batches_.clear();
    for (auto& [k, c] : text_cache_) c.used = false;

    const std::vector<GameObject*> order = engine.ui().draw_order();
    // Gathered before the main loop because a slider may come later in the order than the object
    // it fills.
    std::unordered_map<const GameObject*, float> slider_fill;
    for (GameObject* o : order)
        if (const Slider* s = o->get_component<Slider>(); s && s->enabled())
            if (GameObject* fill = s->fill_rect.get()) slider_fill[fill] = s->normalized_value();

    const GLuint white = textures_->white();
    for (GameObject* o : order) {
        const UIRect* ui = o->get_component<UIRect>();
        const Image* image = o->get_component<Image>();
        const Text* text = o->get_component<Text>();
        if ((!image || !image->enabled()) && (!text || !text->enabled())) continue;
        const Rect rect = ui->canvas_rect();
        const Affine2 place = widget_placement(*o);
        // Scroll views show their content only inside themselves.
        Clip clip;
        // Starts at the parent, so a scroll view's own image is not cut by itself. Nested views
        // intersect: x ranges 0 to 100 and 80 to 200 leave 80 to 100, and ranges that do not meet
        // give width 0, which hides the content.
        for (const GameObject* p = o->parent(); p; p = p->parent()) {
            if (const ScrollView* sv = p->get_component<ScrollView>(); sv && sv->enabled()) {
                if (const UIRect* pr = p->get_component<UIRect>()) {
                    const Rect r = pr->canvas_rect();
                    if (!clip.on) {
                        clip.on = true;
                        clip.rect = r;
                    } else {
                        const float x0 = std::max(clip.rect.x, r.x), y0 = std::max(clip.rect.y, r.y);
                        const float x1 = std::min(clip.rect.x + clip.rect.width, r.x + r.width);
                        const float y1 = std::min(clip.rect.y + clip.rect.height, r.y + r.height);
                        clip.rect = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
                    }
                }
            }
            if (p->get_component<Canvas>()) break;
        }

        if (image && image->enabled()) {
            const Color c = multiply(image->color, button_tint(*o, true));
            if (c.a > 0.0f) {
                Shade shade = Shade::plain;
                GLuint tex = white;
                if (image->sprite == "circle") {
                    shade = Shade::ellipse;
                } else if (image->sprite == "rounded") {
                    shade = Shade::rounded;
                } else if (!image->sprite.empty()) {
                    // An unknown name gives 0 and leaves the plain shade, so the widget shows as a
                    // flat coloured rectangle.
                    if (GLuint t = textures_->get(image->sprite)) tex = t, shade = Shade::texture;
                }
                set_state(tex, shade, clip);
                Rect r = rect;
                // The slider shortens `r` itself, which is also passed as `shape`, so texture and
                // round corners fit the shorter bar: value 0.3 makes a 200 wide bar 60 wide. A
                // fill amount crops instead.
                if (auto it = slider_fill.find(o); it != slider_fill.end()) r.width *= std::clamp(it->second, 0.0f, 1.0f);
                const float fill = image->fill_amount();
                switch (image->fill_method) {
                    case FillMethod::none: image_quad(place, r, 1, 1, c, r); break;
                    case FillMethod::horizontal:
                        if (fill > 0) image_quad(place, r, fill, 1, c, r);
                        break;
                    case FillMethod::vertical:
                        if (fill > 0) image_quad(place, r, 1, fill, c, r);
                        break;
                    case FillMethod::radial:
                        // A full dial needs one quad of 6 vertices instead of 64 slices with 192.
                        if (fill >= 1)
                            image_quad(place, r, 1, 1, c, r);
                        else if (fill > 0)
                            radial(place, r, fill, c);
                        break;
                }
            }
        }
        if (text && text->enabled() && !text->text.empty()) {
            const Color tint = button_tint(*o, false);
            const TextLayout& layout = text_layout(*text, rect);
            // Comes after the image's vertices, so a widget's text lies over its own image.
            set_state(font_texture_.id(), Shade::glyph, clip);
            for (const GlyphQuad& q : layout.quads) {
                const Color c = multiply(q.color, tint);
                if (c.a <= 0.0f) continue;
                auto vertex = [&](float x, float y, float u, float v) {
                    Vertex vx{};
                    vx.x = x;
                    vx.y = y;
                    vx.u = u;
                    vx.v = v;
                    vx.rgba[0] = to_byte(c.r);
                    vx.rgba[1] = to_byte(c.g);
                    vx.rgba[2] = to_byte(c.b);
                    vx.rgba[3] = to_byte(c.a);
                    return vx;
                };
                // The bottom corners take `v1` and the top ones `v0`, as v runs down the glyph
                // while y runs up. `slant` moves only the top corners, which leans the glyph.
                const Vertex a = vertex(q.x0, q.y0, q.u0, q.v1), b = vertex(q.x1, q.y0, q.u1, q.v1);
                const Vertex cc = vertex(q.x1 + q.slant, q.y1, q.u1, q.v0), d = vertex(q.x0 + q.slant, q.y1, q.u0, q.v0);
                for (const Vertex* v : {&a, &b, &cc, &a, &cc, &d}) push(place, *v);
            }
        }
    }
    // Has to stay ahead of the early return below, or a frame with nothing to draw would keep
    // layouts of texts that are gone.
    std::erase_if(text_cache_, [](const auto& e) { return !e.second.used; });
    if (vertices_.empty()) return;

    // Widgets overlap by draw order alone, so depth must not reject any of them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that a see-through widget keeps an opaque target opaque: 0.5
    // over 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STREAM_DRAW);
    gl::Program* current = nullptr;
    bool set_up[kShades] = {};
    for (const Batch& b : batches_) {
        // A batch can be empty, for instance when an image's fill is 0, since `set_state` runs
        // before that is known.
        if (b.count == 0) continue;
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(b.scissor[0], b.scissor[1], b.scissor[2], b.scissor[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        gl::Program* program = programs_.get(static_cast<std::size_t>(b.shade));
        // `init` checks only the plain variant; when another is unavailable its batches are left
        // out and the rest still draw.
        if (!program) continue;
        if (program != current) {
            current = program;
            program->use();
            // Every variant is set anew each frame: the window may have changed size.
            if (!set_up[static_cast<int>(b.shade)]) {
                // Uniform values stay with their program, so coming back to a variant later in the
                // frame needs only `use`.
                set_up[static_cast<int>(b.shade)] = true;
                glUniform1f(program->uniform("u_scale"), view.scale);
                glUniform2f(program->uniform("u_offset"), view.offset.x, view.offset.y);
                glUniform2f(program->uniform("u_window"), view.window.x, view.window.y);
                glUniform1i(program->uniform("u_texture"), 0);
            }
        }
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    // A scissor left on would also limit later drawing and clears outside this renderer.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace kerb
