// The desktop player: rich text and text layout, canvas placement, button tints, input
// bindings and the SDL event mapping, web addresses, the automatic render scale, and the whole
// player drawing the game offscreen into a PNG.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <thread>

#include "app/desktop/canvas_view.hpp"
#include "app/desktop/font_atlas.hpp"
#include "app/desktop/gl_util.hpp"
#include "app/desktop/input_bindings.hpp"
#include "app/desktop/input_mapper.hpp"
#include "app/desktop/render_scale.hpp"
#include "app/desktop/rich_text.hpp"
#include "app/desktop/screenshot.hpp"
#include "app/desktop/text_layout.hpp"
#include "app/desktop/textures.hpp"
#include "app/desktop/ui_renderer.hpp"
#include "app/desktop/url_opener.hpp"
#include "app/desktop/window.hpp"
#include "engine/engine.hpp"
#include "packages/ui_kit/focus_ring.hpp"
#include "../support/run_program.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;

namespace {

const Color kWhite{1, 1, 1, 1};

std::string joined(const std::vector<TextRun>& runs) {
    std::string s;
    for (const auto& r : runs) s += r.text;
    return s;
}

}  // namespace

// ---- rich text ----

TEST(RichText, SplitsRunsByStyle) {
    struct Case {
        const char* text;
        std::vector<std::tuple<std::string, bool, bool, float>> runs;  // text, bold, italic, size
    };
    const Case cases[] = {
        {"plain", {{"plain", false, false, 20}}},
        {"a <b>bold</b> word", {{"a ", false, false, 20}, {"bold", true, false, 20}, {" word", false, false, 20}}},
        {"<b>x<i>y</i></b>z", {{"x", true, false, 20}, {"y", true, true, 20}, {"z", false, false, 20}}},
        {"<size=40>big</size> small", {{"big", false, false, 40}, {" small", false, false, 20}}},
        {"<size=150%>half again</size>", {{"half again", false, false, 30}}},
        // Closing what was never opened changes nothing and shows nothing.
        {"one</b> two</i>", {{"one two", false, false, 20}}},
        // Not tags: an unknown name, a lone '<', a '<' with no '>' after it.
        {"<u>under</u> 1 < 2", {{"<u>under</u> 1 < 2", false, false, 20}}},
        {"a <b>b <c", {{"a ", false, false, 20}, {"b <c", true, false, 20}}},
        // A size that does not parse still pairs with its closing tag.
        {"<size=huge>same</size>", {{"same", false, false, 20}}},
        // Two tags in a row that end in the same style give one run.
        {"<b></b>one<b></b>two", {{"onetwo", false, false, 20}}},
        {"", {}},
    };
    const TextStyle base{kWhite, 20, false, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto runs = parse_rich_text(c.text, base);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, std::get<0>(c.runs[i]));
            EXPECT_EQ(runs[i].style.bold, std::get<1>(c.runs[i]));
            EXPECT_EQ(runs[i].style.italic, std::get<2>(c.runs[i]));
            EXPECT_FLOAT_EQ(runs[i].style.size, std::get<3>(c.runs[i]));
        }
    }
}

TEST(RichText, ColoursNestAndUnwind) {
    const TextStyle base{kWhite, 20, false, false};
    const auto runs = parse_rich_text("w<color=#ffcc00>g<color=red>r</color>g</color>w<color=nonsense>w</color>", base);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].style.color, kWhite);
    EXPECT_NEAR(runs[1].style.color.g, 0.8f, 1e-3);
    EXPECT_EQ(runs[2].style.color, (Color{1, 0, 0, 1}));
    EXPECT_NEAR(runs[3].style.color.g, 0.8f, 1e-3);
    EXPECT_EQ(runs[4].text, "ww");  // an unreadable colour keeps the colour in force
    EXPECT_EQ(runs[4].style.color, kWhite);

    Color c;
    EXPECT_TRUE(parse_color("#ff000080", c));
    EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-4);
    EXPECT_TRUE(parse_color("\"#0f0\"", c));
    EXPECT_EQ(c, (Color{0, 1, 0, 1}));
    EXPECT_FALSE(parse_color("#12345", c));
    EXPECT_FALSE(parse_color("#gg0000", c));
}

TEST(RichText, DrawsExactlyWhatTheGameReads) {
    // The drawn characters must be the label's plain text, which the game and its tests read.
    Engine engine;
    Text& label = engine.create_object("label").add_component<Text>();
    for (const char* s : {"Level <b>1</b>", "<color=#ff0000>Fail</color>ed", "a</b>b", "<size=x>q</size>", "1 < 2 > 0",
                          "<b><i>x</i></b><u>", "tail <color=", "<colour=red>no</colour>"}) {
        SCOPED_TRACE(s);
        label.text = s;
        EXPECT_EQ(joined(parse_rich_text(s, TextStyle{})), label.plain_text());
    }
}

// ---- text layout ----

class Layout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        font_ = new FontAtlas();
        std::string error;
        ASSERT_TRUE(font_->load(FontAtlas::default_paths(KERB_CONTENT_DIR, false), FontAtlas::default_paths(KERB_CONTENT_DIR, true), error))
            << error;
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    static TextLayout lay(const std::string& text, Rect box, TextAlign align, float size = 20) {
        return layout_text(*font_, parse_rich_text(text, TextStyle{kWhite, size, false, false}), box, align);
    }
    static float left(const TextLayout& l) {
        float x = 1e9f;
        for (const auto& q : l.quads) x = std::min(x, q.x0);
        return x;
    }
    static float right(const TextLayout& l) {
        float x = -1e9f;
        for (const auto& q : l.quads) x = std::max(x, q.x1);
        return x;
    }
    static float top(const TextLayout& l) {
        float y = -1e9f;
        for (const auto& q : l.quads) y = std::max(y, q.y1);
        return y;
    }
    static float bottom(const TextLayout& l) {
        float y = 1e9f;
        for (const auto& q : l.quads) y = std::min(y, q.y0);
        return y;
    }
    static FontAtlas* font_;
};
FontAtlas* Layout::font_ = nullptr;

TEST_F(Layout, TheFontHasTheGlyphsLabelsUse) {
    for (char32_t c : {U'A', U'z', U'0', U'$', U'é', U'€', U'…'}) {
        const Glyph* g = font_->glyph(c, false);
        ASSERT_NE(g, nullptr);
        EXPECT_GT(g->x1, g->x0) << static_cast<int>(c);
        EXPECT_GT(font_->glyph(c, true)->advance, 0.0f);
    }
    // Bold is a face of its own, wider than the regular one.
    EXPECT_GT(font_->glyph(U'W', true)->advance, font_->glyph(U'W', false)->advance);
    // A character the font lacks shows as '?', not as nothing.
    EXPECT_EQ(font_->glyph(U'\U0001F68C', false), font_->glyph(U'?', false));
}

// Labels in a small window sample the atlas's smallest mipmaps: there a glyph must neither
// take in a neighbour nor vanish under a screen pixel.
TEST_F(Layout, GlyphsStayApartAtTheDeepestMipLevelAndThinOnesKeepAPixel) {
    struct Box {
        float x0, y0, x1, y1;
    };
    std::set<const Glyph*> seen;  // characters the font lacks share the '?'
    std::vector<Box> boxes;
    for (bool bold : {false, true})
        for (char32_t c = 0x21; c <= 0x25FF; ++c)
            if (const Glyph* g = font_->glyph(c, bold); g && seen.insert(g).second && g->x1 > g->x0)
                boxes.push_back({g->u0 * font_->width(), g->v0 * font_->height(), g->u1 * font_->width(), g->v1 * font_->height()});
    ASSERT_GT(boxes.size(), 300u);
    const float texel = static_cast<float>(1 << FontAtlas::kMipLevels);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            const float gap_x = std::max(b.x0 - a.x1, a.x0 - b.x1), gap_y = std::max(b.y0 - a.y1, a.y0 - b.y1);
            ASSERT_GE(std::max(gap_x, gap_y), texel) << "glyph boxes " << i << " and " << j;
        }
    // An "i" of a label in a 427 x 240 window (a third of the canvas): its quad is more than a
    // pixel wide, so some pixel's centre falls in it.
    const float scale = 240.0f / 720.0f;
    const TextLayout i = lay("i", Rect{0, 0, 100, 100}, TextAlign::lower_left, 24);
    ASSERT_EQ(i.quads.size(), 1u);
    EXPECT_GT((i.quads[0].x1 - i.quads[0].x0) * scale, 1.0f);
}

// The browser build ships the atlas packed at build time: taken back, it must be the very
// atlas rasterising makes, and a packed file that does not match the fonts, or is damaged,
// must be passed over for a fresh rasterising rather than shown.
TEST(PackedFontAtlas, TakesBackTheSameAtlasAndPassesOverAStaleOrDamagedFile) {
    const auto regular = FontAtlas::default_paths(KERB_CONTENT_DIR, false), bold = FontAtlas::default_paths(KERB_CONTENT_DIR, true);
    std::string error;
    FontAtlas made;
    ASSERT_TRUE(made.load(regular, bold, error)) << error;
    test::TempDir dir;
    const auto file = dir.path() / "atlas.packed";
    ASSERT_TRUE(made.save_packed(file, error)) << error;
    const auto same_as = [](const FontAtlas& a, const FontAtlas& b) {
        if (a.width() != b.width() || a.height() != b.height() || a.pixels() != b.pixels()) return false;
        for (bool heavy : {false, true})
            for (char32_t c : {U'A', U'g', U' ', U'€', U'▶', U'\U0001F68C'}) {
                const Glyph *x = a.glyph(c, heavy), *y = b.glyph(c, heavy);
                if (!x || !y || std::memcmp(x, y, sizeof(Glyph)) != 0) return false;
            }
        return a.ascent(true) == b.ascent(true) && a.kerning(U'A', U'V', false) == b.kerning(U'A', U'V', false);
    };
    FontAtlas taken;
    ASSERT_TRUE(taken.load(regular, bold, error, file)) << error;
    EXPECT_TRUE(taken.from_packed());
    EXPECT_FALSE(made.from_packed());
    EXPECT_TRUE(same_as(taken, made));

    // Packed from other fonts (the faces the other way round): the fonts given are rasterised.
    FontAtlas swapped;
    ASSERT_TRUE(swapped.load(bold, regular, error)) << error;
    FontAtlas stale;
    ASSERT_TRUE(stale.load(bold, regular, error, file)) << error;
    EXPECT_FALSE(stale.from_packed());
    EXPECT_TRUE(same_as(stale, swapped));
    EXPECT_FALSE(same_as(stale, made));

    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 64u);
    std::string other_magic = bytes, flipped_stamp = bytes;
    other_magic[0] = 'X';
    flipped_stamp[9] = static_cast<char>(flipped_stamp[9] ^ 1);
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"cut short in the pixels", bytes.substr(0, bytes.size() - 1)},
        {"cut short in the glyphs", bytes.substr(0, 200)},
        {"with a byte too many", bytes + '\0'},
        {"of another format", other_magic},
        {"with another stamp", flipped_stamp},
        {"empty", ""},
    };
    for (const auto& d : damaged) {
        FontAtlas read;
        ASSERT_TRUE(read.load(regular, bold, error, dir.write("damaged.packed", d.bytes))) << d.what << ": " << error;
        EXPECT_FALSE(read.from_packed()) << d.what;
        EXPECT_TRUE(same_as(read, made)) << d.what;
    }
    FontAtlas missing;
    ASSERT_TRUE(missing.load(regular, bold, error, dir.path() / "none.packed")) << error;
    EXPECT_FALSE(missing.from_packed());
    EXPECT_TRUE(same_as(missing, made));
}

TEST_F(Layout, WrapsAtSpacesToFitTheBox) {
    const Rect box{100, 100, 200, 300};
    const TextLayout l = lay("the quick brown fox jumps over the lazy dog again and again", box, TextAlign::upper_left);
    EXPECT_GT(l.lines, 2);
    EXPECT_LE(l.width, box.width + 0.01f);
    EXPECT_NEAR(left(l), box.x, 3.0f);
    EXPECT_LE(right(l), box.x + box.width + 0.5f);
    EXPECT_LE(top(l), box.y + box.height + 0.5f);
    // Every glyph is drawn: nothing is lost to wrapping.
    std::size_t letters = 0;
    for (char c : std::string("the quick brown fox jumps over the lazy dog again and again")) letters += c != ' ';
    EXPECT_EQ(l.quads.size(), letters);
}

TEST_F(Layout, KeepsAWordWiderThanTheBoxWhole) {
    const TextLayout l = lay("a unbreakablewordthatislong b", Rect{0, 0, 60, 100}, TextAlign::upper_left);
    EXPECT_EQ(l.lines, 3);
    EXPECT_GT(l.width, 60.0f);
}

TEST_F(Layout, BreaksLinesAtNewlinesAndKeepsEmptyLines) {
    const TextLayout one = lay("x", Rect{0, 0, 500, 500}, TextAlign::upper_left);
    const TextLayout three = lay("x\n\nx", Rect{0, 0, 500, 500}, TextAlign::upper_left);
    EXPECT_EQ(three.lines, 3);
    EXPECT_GT(three.height, one.height * 2.5f);
    EXPECT_EQ(three.quads.size(), 2u);
}

TEST_F(Layout, AlignsInTheBox) {
    const Rect box{0, 0, 400, 200};
    for (int a = 0; a < 9; ++a) {
        const auto align = static_cast<TextAlign>(a);
        const int row = a / 3, col = a % 3;  // upper, middle, lower; left, centre, right
        SCOPED_TRACE(a);
        const TextLayout l = lay("Mid", box, align, 30);
        const float want_x[] = {0.0f, 200.0f, 400.0f};
        const float got_x[] = {left(l), (left(l) + right(l)) * 0.5f, right(l)};
        EXPECT_NEAR(got_x[col], want_x[col], 4.0f);
        const float want_y[] = {200.0f, 100.0f, 0.0f};
        const float got_y[] = {top(l), (top(l) + bottom(l)) * 0.5f, bottom(l)};
        EXPECT_NEAR(got_y[row], want_y[row], 10.0f);
    }
}

TEST_F(Layout, StylesChangeSizeSlantAndColour) {
    const Rect box{0, 0, 1000, 200};
    const TextLayout small = lay("H", box, TextAlign::lower_left, 20);
    const TextLayout big = lay("<size=40>H</size>", box, TextAlign::lower_left, 20);
    ASSERT_EQ(small.quads.size(), 1u);
    ASSERT_EQ(big.quads.size(), 1u);
    EXPECT_NEAR(big.quads[0].y1 - big.quads[0].y0, 2 * (small.quads[0].y1 - small.quads[0].y0), 2.0f);
    const TextLayout italic = lay("<i>H</i>", box, TextAlign::lower_left, 20);
    EXPECT_GT(italic.quads[0].slant, 0.0f);
    EXPECT_EQ(small.quads[0].slant, 0.0f);
    const TextLayout gold = lay("<color=#ffcc00>H</color>", box, TextAlign::lower_left, 20);
    EXPECT_NEAR(gold.quads[0].color.g, 0.8f, 1e-3);
    EXPECT_TRUE(lay("", box, TextAlign::lower_left).quads.empty());
}

// ---- canvas placement ----

TEST(CanvasView, FillsTheWindowWithTheCanvasOfItsShapeAndMapsPointsBothWays) {
    struct Case {
        float w, h, scale;
    };
    const Case cases[] = {{1280, 720, 1}, {2560, 1440, 2}, {2340, 1080, 1.5f}, {2520, 1080, 1.5f}, {1024, 768, 0.8f}, {427, 240, 1.0f / 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const Vec2 canvas = canvas_size_for({c.w, c.h});
        const CanvasView v = CanvasView::fit(canvas, c.w, c.h);
        EXPECT_NEAR(v.scale, c.scale, 1e-3);
        // Edge to edge: no bars.
        EXPECT_NEAR(v.offset.x, 0, 1e-3);
        EXPECT_NEAR(v.offset.y, 0, 1e-3);
        // The window's corners are the canvas's (y up on the canvas).
        const Vec2 top_left = v.window_to_canvas({0, 0});
        EXPECT_NEAR(top_left.x, 0, 1e-2);
        EXPECT_NEAR(top_left.y, canvas.y, 1e-2);
        const Vec2 bottom_right = v.window_to_canvas({c.w, c.h});
        EXPECT_NEAR(bottom_right.x, canvas.x, 1e-2);
        EXPECT_NEAR(bottom_right.y, 0, 1e-2);
        const Vec2 p{321, 123};
        const Vec2 px = v.canvas_to_window(p);
        const Vec2 back = v.window_to_canvas({px.x, c.h - px.y});
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // A canvas of another shape than the window (not yet told of a resize) keeps its
    // proportions, centred between bars.
    const CanvasView v = CanvasView::fit({kCanvasWidth, kCanvasHeight}, 1920, 720);
    EXPECT_FLOAT_EQ(v.scale, 1);
    EXPECT_FLOAT_EQ(v.offset.x, 320);
    EXPECT_FLOAT_EQ(v.offset.y, 0);
}

TEST(WidgetPlacement, RotatesAndScalesAboutPivotsDownTheTree) {
    Engine engine;
    GameObject& canvas = engine.create_object("Canvas");
    canvas.add_component<Canvas>();
    GameObject& wheel = engine.create_object("Wheel", &canvas);
    auto& wr = wheel.add_component<UIRect>();
    wr.anchor_min = wr.anchor_max = {0, 0};
    wr.anchored_position = {200, 200};
    wr.size_delta = {100, 100};
    GameObject& mark = engine.create_object("Mark", &wheel);
    auto& mr = mark.add_component<UIRect>();
    mr.anchored_position = {0, 40};  // the top of the wheel
    mr.size_delta = {10, 10};

    EXPECT_NEAR(widget_placement(mark).apply({200, 240}).x, 200, 1e-3);
    // The steering wheel turned 90 degrees clockwise (z rotation -90) takes its mark to the right.
    wheel.transform().set_local_euler_angles({0, 0, -90});
    const Vec2 top = widget_placement(mark).apply({200, 240});
    EXPECT_NEAR(top.x, 240, 1e-3);
    EXPECT_NEAR(top.y, 200, 1e-3);
    // The centre stays where it is.
    EXPECT_NEAR(widget_placement(wheel).apply({200, 200}).x, 200, 1e-3);
    // A half-size child about its own pivot, inside the turned parent.
    mark.transform().set_local_scale({0.5f, 0.5f, 1});
    const Vec2 corner = widget_placement(mark).apply({205, 245});
    EXPECT_NEAR(corner.x, 242.5f, 1e-3);
    EXPECT_NEAR(corner.y, 197.5f, 1e-3);
}

TEST(ButtonTint, ShowsPressedAndDisabledButtons) {
    Engine engine;
    GameObject& canvas = engine.create_object("Canvas");
    canvas.add_component<Canvas>();
    GameObject& b = engine.create_object("Button", &canvas);
    auto& r = b.add_component<UIRect>();
    r.anchor_min = r.anchor_max = {0, 0};
    r.anchored_position = {100, 100};
    b.add_component<Image>();
    Button& button = b.add_component<Button>();
    GameObject& label = engine.create_object("Label", &b);
    label.add_component<UIRect>();
    label.add_component<Text>();

    EXPECT_EQ(button_tint(b, true), kWhite);
    engine.ui().pointer_down(0, {100, 100});
    EXPECT_LT(button_tint(b, true).r, 0.9f);
    EXPECT_EQ(button_tint(label, false), kWhite);  // the label does not darken
    engine.ui().pointer_up(0, {100, 100});
    EXPECT_EQ(button_tint(b, true), kWhite);
    button.interactable = false;
    EXPECT_LT(button_tint(b, true).a, 1.0f);
    EXPECT_LT(button_tint(label, false).a, 1.0f);  // but it fades with a disabled button

    // A hold-down control with an event trigger (the accelerator) darkens while held too.
    GameObject& pedal = engine.create_object("Pedal", &canvas);
    auto& pr = pedal.add_component<UIRect>();
    pr.anchor_min = pr.anchor_max = {0, 0};
    pr.anchored_position = {400, 100};
    pedal.add_component<Image>();
    pedal.add_component<EventTrigger>();
    engine.ui().pointer_down(3, {400, 100});
    EXPECT_LT(button_tint(pedal, true).r, 0.9f);
    engine.ui().pointer_up(3, {400, 100});
    EXPECT_EQ(button_tint(pedal, true), kWhite);
}

// ---- input bindings ----

TEST(InputBindings, TheGamesBindingsFileIsValid) {
    InputBindings b;
    std::string error;
    ASSERT_TRUE(load_input_bindings(std::filesystem::path(KERB_CONTENT_DIR) / "input.json", b, error)) << error;
    std::set<std::string> axes;
    for (const auto& a : b.axes) axes.insert(a.axis);
    EXPECT_TRUE(axes.count("Horizontal") && axes.count("Vertical"));
    EXPECT_TRUE(axes.count("Walk")) << "the keys of the on-foot joystick";
    EXPECT_FALSE(b.tilt_left.empty());
    EXPECT_FALSE(b.tilt_right.empty());
    EXPECT_FALSE(b.widgets.empty());
}

TEST(InputBindings, SaysWhereABindingsFileIsWrong) {
    struct Case {
        const char* json;
        const char* error_start;
    };
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "/: expected an object"},
        {R"({"axis": {}})", "/axis: unknown entry"},
        {R"({"axes": {"Horizontal": {"negative": "left", "positive": [1]}}})", "/axes/Horizontal/positive/0: expected a name"},
        {R"({"widgets": [{"keys": ["space"]}]})", "/widgets/0: needs \"keys\" and \"press\""},
        {R"({"controller": {"dead_zone": 2}})", "/controller/dead_zone: expected a number from 0 to 0.95"},
        {R"({"controller": {"axes": {"Vertical": {"positive": ""}}}})", "/controller/axes/Vertical/positive: expected a name"},
        {R"({"tilt": {"degrees": "sixty"}})", "/tilt/degrees: expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        InputBindings b = fallback_input_bindings();
        const std::size_t axes_before = b.axes.size();
        std::string error;
        EXPECT_FALSE(parse_input_bindings(c.json, b, error));
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        EXPECT_EQ(b.axes.size(), axes_before);  // left as it was
    }
    InputBindings b;
    std::string error;
    test::TempDir dir;
    EXPECT_FALSE(load_input_bindings(dir.path() / "missing.json", b, error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
}

// ---- SDL events to the engine's input ----

namespace {

class Pressed : public Behaviour {
public:
    int clicks = 0;
    void Press() { ++clicks; }
};

struct Events : ::testing::Test {
    Engine engine;
    Pressed* target = nullptr;
    std::unique_ptr<InputMapper> mapper;
    GameObject* canvas = nullptr;

    void SetUp() override {
        engine.registry().add<Pressed, Behaviour>("Pressed").op("Press", &Pressed::Press);
        target = &engine.create_object("Target").add_component<Pressed>();
        canvas = &engine.create_object("Canvas");
        canvas->add_component<Canvas>();
        InputBindings b;
        std::string error;
        ASSERT_TRUE(parse_input_bindings(R"({
            "axes": {"Horizontal": {"negative": ["left", "a"], "positive": ["right", "d"]}},
            "aliases": {"backspace": ["escape"]},
            "widgets": [{"keys": ["return", "pad_a"], "press": ["Hidden", "Ok"]}],
            "tilt": {"left": ["q"], "right": ["e"], "degrees": 30, "speed": 60}
        })", b, error)) << error;
        mapper = std::make_unique<InputMapper>(engine, std::move(b));
        mapper->set_view(CanvasView::fit(engine.ui().canvas_size(), 640, 360));  // a window half the canvas's size
    }
    GameObject& button(const std::string& name, Vec2 centre) {
        GameObject& o = engine.create_object(name, canvas);
        auto& r = o.add_component<UIRect>();
        r.anchor_min = r.anchor_max = {0, 0};
        r.anchored_position = centre;
        r.size_delta = {100, 100};
        o.add_component<Image>();
        o.add_component<Button>().on_click.push_back({ref<GameObject>(&target->object()), "Pressed", "Press", {}});
        return o;
    }
    void key(SDL_Keycode k, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        mapper->handle(e);
    }
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        mapper->handle(e);
    }
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        mapper->handle(e);
    }
};

}  // namespace

TEST(KeyNames, FollowTheEnginesNaming) {
    EXPECT_EQ(key_name(SDLK_ESCAPE), "escape");
    EXPECT_EQ(key_name(SDLK_LSHIFT), "left_shift");
    EXPECT_EQ(key_name(SDLK_a), "a");
    EXPECT_EQ(key_name(SDLK_UP), "up");
    EXPECT_EQ(key_name(SDLK_SPACE), "space");
    EXPECT_EQ(key_name(SDLK_RETURN), "return");
}

TEST_F(Events, KeysDriveKeysAxesAndTheBackKey) {
    key(SDLK_d, true);
    EXPECT_TRUE(engine.input().key("d"));
    EXPECT_EQ(engine.input().axis("Horizontal"), 1.0f);
    key(SDLK_d, true, true);  // auto-repeat is not a new press
    engine.frame(1.0 / 60);   // (a key let go in the frame of its press is held through it)
    key(SDLK_d, false);
    EXPECT_EQ(engine.input().axis("Horizontal"), 0.0f);

    key(SDLK_BACKSPACE, true);
    EXPECT_TRUE(engine.input().key("escape"));
    EXPECT_TRUE(engine.input().key_down("escape"));
    engine.frame(1.0 / 60);
    key(SDLK_ESCAPE, true);  // the real key held as well...
    key(SDLK_BACKSPACE, false);
    EXPECT_TRUE(engine.input().key("escape"));  // ...keeps it held
    key(SDLK_ESCAPE, false);
    EXPECT_FALSE(engine.input().key("escape"));
}

TEST_F(Events, AKeyPressesTheFirstShownControlOfItsList) {
    GameObject& hidden = button("Hidden", {100, 100});
    hidden.set_active(false);
    button("Ok", {600, 300});
    key(SDLK_RETURN, true);
    EXPECT_EQ(target->clicks, 0);  // a click is a release over the control
    EXPECT_TRUE(engine.find("Ok")->get_component<Button>()->pressed());
    key(SDLK_RETURN, false);
    EXPECT_EQ(target->clicks, 1);
    EXPECT_FALSE(engine.find("Ok")->get_component<Button>()->pressed());

    // Two keys of one binding hold it once, until the last goes up.
    SDL_Event pad{};
    key(SDLK_RETURN, true);
    pad.type = SDL_CONTROLLERBUTTONDOWN;
    pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    mapper->handle(pad);
    key(SDLK_RETURN, false);
    EXPECT_EQ(target->clicks, 1);
    pad.type = SDL_CONTROLLERBUTTONUP;
    mapper->handle(pad);
    EXPECT_EQ(target->clicks, 2);
}

TEST_F(Events, WithTheGamesBindingsTheConfirmKeyPressesTheButtonTheFocusFrames) {
    InputBindings b;
    std::string error;
    ASSERT_TRUE(load_input_bindings(std::filesystem::path(KERB_CONTENT_DIR) / "input.json", b, error)) << error;
    mapper = std::make_unique<InputMapper>(engine, std::move(b));
    button("Play", {640, 360});
    auto& exit = engine.create_object("ExitTarget").add_component<Pressed>();
    button("Exit", {900, 360}).get_component<Button>()->on_click = {{ref<GameObject>(&exit.object()), "Pressed", "Press", {}}};
    GameObject& ring = engine.create_object("FocusRing");
    ring.add_component<Canvas>().sort_order = 100;
    ring.add_component<FocusRing>();
    const auto tap = [&](SDL_Keycode k) {
        key(k, true);
        engine.frame(1.0 / 60.0);
        key(k, false);
        engine.frame(1.0 / 60.0);
    };
    engine.frame(1.0 / 60.0);
    tap(SDLK_RETURN);  // no frame yet: the key presses what it always did
    EXPECT_EQ(target->clicks, 1);
    tap(SDLK_RIGHT);  // the frame shows, on the button in the middle
    tap(SDLK_RIGHT);
    tap(SDLK_RETURN);
    EXPECT_EQ(exit.clicks, 1);
    EXPECT_EQ(target->clicks, 1) << "the framed button alone is pressed";
}

TEST_F(Events, MouseAndTouchesArePointersOnTheCanvas) {
    button("Left", {100, 100});
    button("Right", {1100, 100});
    // The window is half the canvas: (50, 310) in the window is (100, 100) on the canvas.
    mouse(SDL_MOUSEBUTTONDOWN, 50, 310);
    EXPECT_TRUE(engine.find("Left")->get_component<Button>()->pressed());
    mouse(SDL_MOUSEBUTTONUP, 50, 310);
    EXPECT_EQ(target->clicks, 1);

    // Two fingers at once hold two controls; each lets go on its own.
    finger(SDL_FINGERDOWN, 11, 50.0f / 640, 310.0f / 360);
    finger(SDL_FINGERDOWN, 22, 550.0f / 640, 310.0f / 360);
    EXPECT_TRUE(engine.find("Left")->get_component<Button>()->pressed());
    EXPECT_TRUE(engine.find("Right")->get_component<Button>()->pressed());
    EXPECT_TRUE(engine.ui().pointer_held(0));
    EXPECT_TRUE(engine.ui().pointer_held(1));
    finger(SDL_FINGERUP, 11, 50.0f / 640, 310.0f / 360);
    EXPECT_FALSE(engine.find("Left")->get_component<Button>()->pressed());
    EXPECT_TRUE(engine.find("Right")->get_component<Button>()->pressed());
    // A finger that slides off before lifting does not click.
    finger(SDL_FINGERMOTION, 22, 300.0f / 640, 100.0f / 360);
    finger(SDL_FINGERUP, 22, 300.0f / 640, 100.0f / 360);
    EXPECT_EQ(target->clicks, 2);
}

TEST_F(Events, LosingFocusLetsGoOfEverything) {
    button("Ok", {600, 300});
    key(SDLK_d, true);
    key(SDLK_RETURN, true);
    finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    engine.frame(1.0 / 60);
    mapper->release_all();
    EXPECT_FALSE(engine.input().key("d"));
    EXPECT_FALSE(engine.find("Ok")->get_component<Button>()->pressed());
    EXPECT_FALSE(engine.ui().pointer_held(0));
}

TEST_F(Events, TiltKeysTurnThePhoneGradually) {
    // Left alone, the keys leave a reading from elsewhere (a script, a sensor) as it is.
    engine.input().set_acceleration({0.25f, -0.9f, 0.0f});
    mapper->update(0.1);
    EXPECT_NEAR(engine.input().acceleration().x, 0.25f, 1e-6);
    key(SDLK_e, true);
    mapper->update(0.25);  // 60 degrees a second: 15 degrees so far
    EXPECT_NEAR(engine.input().acceleration().x, std::sin(glm::radians(15.0f)), 1e-4);
    mapper->update(1.0);  // held at 30 degrees
    EXPECT_NEAR(engine.input().acceleration().x, 0.5f, 1e-4);
    key(SDLK_e, false);
    key(SDLK_q, true);
    mapper->update(10.0);
    EXPECT_NEAR(engine.input().acceleration().x, -0.5f, 1e-4);
    key(SDLK_q, false);
    mapper->update(10.0);  // back level
    EXPECT_NEAR(engine.input().acceleration().x, 0.0f, 1e-6);
}

TEST(WindowKeys, F11AndAltEnterSwitchFullScreen) {
    struct Case {
        Uint32 type;
        SDL_Keycode key;
        Uint16 mod;
        bool repeat, window_key;
    };
    const Case cases[] = {
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, false, true},
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, true, true},  // held: still the window's, switches nothing
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, false, true},
        {SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_RALT, false, true},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, false, false},  // plain Enter presses the game's buttons
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, false, false},
        {SDL_KEYDOWN, SDLK_F10, KMOD_NONE, false, false},
        {SDL_KEYDOWN, SDLK_a, KMOD_LALT, false, false},
        {SDL_KEYUP, SDLK_F11, KMOD_NONE, false, false},  // the release goes on to the game
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SDL_GetKeyName(c.key) << " mod " << c.mod << (c.type == SDL_KEYUP ? " up" : " down"));
        SDL_Event e{};
        e.type = c.type;
        e.key.keysym.sym = c.key;
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat ? 1 : 0;
        EXPECT_EQ(is_fullscreen_key(e), c.window_key);
    }
}

TEST(WindowEvents, FocusAndTheAppsLifeSayWhetherTheGameIsInTheBackground) {
    auto window_event = [](SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        return e;
    };
    auto app_event = [](SDL_EventType type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    EXPECT_EQ(background_change(window_event(SDL_WINDOWEVENT_FOCUS_LOST)), std::optional<bool>(true));
    EXPECT_EQ(background_change(window_event(SDL_WINDOWEVENT_FOCUS_GAINED)), std::optional<bool>(false));
    EXPECT_EQ(background_change(app_event(SDL_APP_WILLENTERBACKGROUND)), std::optional<bool>(true));
    EXPECT_EQ(background_change(app_event(SDL_APP_DIDENTERFOREGROUND)), std::optional<bool>(false));
    // Moving, resizing or covering the window says nothing of the player leaving.
    for (auto id : {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_EXPOSED})
        EXPECT_EQ(background_change(window_event(id)), std::nullopt);
    EXPECT_EQ(background_change(app_event(SDL_KEYDOWN)), std::nullopt);
}

TEST(MotionSensor, ReadsAControllerAsAPhone) {
    // Lying flat, face up: gravity goes into the screen.
    const float flat[3] = {0, SDL_STANDARD_GRAVITY, 0};
    const Vec3 g = pad_reading(flat);
    EXPECT_NEAR(g.z, -1.0f, 1e-5);
    EXPECT_NEAR(g.x, 0.0f, 1e-5);
    // Its right side dipped: the reading's x goes positive, as a phone turned right.
    const float right[3] = {-SDL_STANDARD_GRAVITY * 0.5f, SDL_STANDARD_GRAVITY * 0.866f, 0};
    EXPECT_NEAR(pad_reading(right).x, 0.5f, 1e-4);
    EXPECT_NEAR(tilt_reading(30).x, 0.5f, 1e-5);
    EXPECT_NEAR(tilt_reading(-30).x, -0.5f, 1e-5);
}

// ---- web addresses ----

TEST(WebAddresses, OnlyHttpAndHttpsWithAHost) {
    for (const char* ok : {"https://example.com", "http://example.com/path?q=1&r=2#x", "HTTPS://Example.com/a;b", "https://x.y/$(touch%20z)"})
        EXPECT_TRUE(is_web_address(ok)) << ok;
    for (const char* bad : {"", "example.com", "file:///etc/passwd", "javascript:alert(1)", "--help", "https://", "http:///path",
                            "https://exa mple.com", "https://example.com/\n", "ftp://example.com", "https://:80/"})
        EXPECT_FALSE(is_web_address(bad)) << bad;
}

TEST(WebAddresses, OnlyCheckedAddressesReachThePlatform) {
    std::vector<std::string> handed;
    UrlOpener opener([&](const std::string& url, std::string&) {
        handed.push_back(url);
        return true;
    });
    std::string error;
    const std::string tricky = "https://example.com/?q=$(touch%20x)&x=`id`;y";
    EXPECT_TRUE(opener.open(tricky, error)) << error;
    for (const char* bad : {"file:///etc/passwd", "--help", "https://example.com/a b", "javascript:alert(1)"}) {
        error.clear();
        EXPECT_FALSE(opener.open(bad, error)) << bad;
        EXPECT_NE(error.find("http"), std::string::npos) << bad;
    }
    EXPECT_EQ(handed, std::vector<std::string>{tricky});

    UrlOpener failing([](const std::string&, std::string& why) {
        why = "no browser here";
        return false;
    });
    EXPECT_FALSE(failing.open("https://example.com", error));
    EXPECT_EQ(error, "no browser here");
}

namespace {
// Puts a folder first in PATH for one test.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& dir) {
        const char* old = std::getenv("PATH");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("PATH", (dir.string() + (had_ ? ":" + old_ : std::string())).c_str(), 1);
    }
    ~PathFirst() {
        if (had_)
            setenv("PATH", old_.c_str(), 1);
        else
            unsetenv("PATH");
    }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    bool had_ = false;
    std::string old_;
};
}  // namespace

TEST(WebAddresses, SdlHandsTheAddressToTheDesktopOpenerAsOneArgumentWithoutAShell) {
    test::TempDir dir;
    const auto record = dir.path() / "args.txt";
    // A stand-in for xdg-open, first in PATH, that writes each argument it gets on a line of
    // its own (to a side file first, so the record appears whole).
    const auto fake = dir.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                    record.string() + ".part' && mv '" + record.string() + ".part' '" +
                                                    record.string() + "'\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    PathFirst path(fake.parent_path());
    UrlOpener opener;  // SDL's own call
    std::string error;
    const std::string tricky = "https://example.com/?q=$(touch%20" + (dir.path() / "pwned").string() + ")&x=`id`;y";
    ASSERT_TRUE(opener.open(tricky, error)) << error;
    // The opener runs on its own; give it a few seconds on a busy machine.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{tricky});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

// ---- textures ----

TEST(GameIcon, TheShippedIconIsTheOneTheCodeDraws) {
    Pixels shipped;
    std::string error;
    ASSERT_TRUE(load_image_file(std::filesystem::path(KERB_CONTENT_DIR) / "icons" / "kerbside.png", shipped, error)) << error;
    const Pixels drawn = paint_game_icon(256);
    ASSERT_EQ(shipped.width, 256);
    ASSERT_EQ(shipped.height, 256);
    ASSERT_EQ(drawn.rgba.size(), shipped.rgba.size());
    // Another compiler may round an edge pixel the other way; a drawing changed without the
    // file written again (kerbside-icon) differs by far more.
    int off = 0;
    for (std::size_t i = 0; i < drawn.rgba.size(); ++i) off += std::abs(drawn.rgba[i] - shipped.rgba[i]) > 2;
    EXPECT_LT(off, 64) << "run kerbside-icon content/icons/kerbside.png";
    auto alpha = [&](int x, int y) { return drawn.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + 3]; };
    // A tile with round corners: see-through in the very corners, solid inside.
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) EXPECT_EQ(alpha(x, y), 0);
    for (auto [x, y] : {std::pair{128, 128}, {10, 128}, {128, 10}}) EXPECT_EQ(alpha(x, y), 255);
    // The sizes desktops show icons at draw whole.
    for (int size : {16, 32, 48}) {
        const Pixels small = paint_game_icon(size);
        EXPECT_EQ(small.width, size);
        EXPECT_EQ(small.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    }
    EXPECT_TRUE(paint_game_icon(0).rgba.empty());
}

TEST(Textures, EveryBuiltInPatternIsDrawn) {
    for (const char* name : {"asphalt", "road", "grass", "concrete", "pavement", "checker", "brick", "stripes", "sand", "dirt",
                             "water", "wood", "metal", "glow", "ring", "wheel", "arrow", "pedal"}) {
        SCOPED_TRACE(name);
        Pixels p;
        ASSERT_TRUE(builtin_texture(name, p));
        ASSERT_EQ(p.rgba.size(), static_cast<std::size_t>(p.width) * p.height * 4);
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < p.rgba.size(); i += 4)
            colours.insert(static_cast<std::uint32_t>(p.rgba[i]) << 24 | p.rgba[i + 1] << 16 | p.rgba[i + 2] << 8 | p.rgba[i + 3]);
        EXPECT_GT(colours.size(), 1u);
    }
    Pixels p;
    EXPECT_FALSE(builtin_texture("no-such-texture", p));
}

TEST(Textures, TheNoisePatternsKeepTheirExactPixels) {
    // The patterns painted from fractal noise, pinned to their bytes: the painting is worked
    // for speed (start-up waits for it), and a faster way must draw the very same picture.
    // Only patterns without sin, exp or hypot, whose last bits may differ between maths
    // libraries.
    struct Case {
        const char* name;
        std::uint64_t fnv1a;
    };
    const Case cases[] = {
        {"asphalt", 0x372a109764b7ab16}, {"road", 0xe7a3cbfa4f4f98fa},  {"grass", 0x7a12e6104c821a94}, {"concrete", 0x4c7bee6716d7363a},
        {"pavement", 0x237c63a51a3a923f}, {"brick", 0xcd9c500133964142}, {"sand", 0xb160d377e94ba3cf}, {"dirt", 0x9ba146e6b9d394bd},
        {"water", 0x5f5d36c51658a243},   {"metal", 0x7ab29314306eb123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p;
        ASSERT_TRUE(builtin_texture(c.name, p));
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char byte : p.rgba) h = (h ^ byte) * 1099511628211ull;
        EXPECT_EQ(h, c.fnv1a) << std::hex << h;
    }
}

TEST(TexturePainter, HandsOverWhatItPaintedAheadOnceAndNothingElse) {
    // A content folder with a PNG of its own for "grass": it wins over the built-in pattern,
    // as a texture asked for in a frame does.
    test::TempDir content;
    std::filesystem::create_directories(content.path() / "textures");
    const Pixels icon = paint_game_icon(8);
    std::string error;
    ASSERT_TRUE(write_png(content.path() / "textures" / "grass.png", icon, error, PngAlpha::keep)) << error;
    TexturePainter painter(content.path(), [] { return std::vector<std::string>{"brick", "grass", "brick", "no-such-texture"}; });
    painter.wait_for_names();

    struct Case {
        const char* name;
        bool taken, ok;
    };
    const Case cases[] = {
        {"grass", true, true},             // the content folder's PNG
        {"brick", true, true},             // named twice, painted once
        {"brick", false, false},           // taken already: the library keeps the upload
        {"no-such-texture", true, false},  // painted ahead as nothing, as a frame would
        {"asphalt", false, false},         // never named
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        Pixels px;
        std::string why;
        ASSERT_EQ(painter.take(c.name, ok, px, why), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(ok, c.ok);
        Pixels expected;
        std::string expected_why;
        EXPECT_EQ(texture_pixels(content.path(), c.name, expected, expected_why), c.ok);
        EXPECT_EQ(px.width, expected.width);
        EXPECT_TRUE(px.rgba == expected.rgba) << "the same bytes as painted at once";
    }
    Pixels grass;
    ASSERT_TRUE(texture_pixels(content.path(), "grass", grass, error));
    EXPECT_EQ(grass.rgba, icon.rgba);
}

TEST(TexturePainter, GoesAwayMidwayWithoutWaitingForTheRest) {
    // Destroyed while its names are still being found and painted: it stops after the
    // texture in hand (sanitizer builds check the thread's memory and locks).
    for (int round = 0; round < 3; ++round) {
        TexturePainter painter(".", [round] {
            if (round == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::vector<std::string>{"asphalt", "road", "grass", "concrete", "pavement", "brick", "sand", "water", "metal"};
        });
        if (round == 2) painter.wait_for_names();
    }
}

TEST(Mipmaps, EachLevelIsTheRoundedMeanOfTheTexelsAboveIt) {
    // Two channels of different content side by side, so a level that mixes channels or
    // texels of a neighbouring row shows; odd sizes repeat their last row or column.
    struct Case {
        const char* what;
        int width, height, channels;
        std::vector<unsigned char> pixels;
        int out_width, out_height;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"2 x 2, one channel, rounded half up", 2, 2, 1, {0, 1, 1, 0}, 1, 1, {1}},
        {"2 x 2, one channel, rounded down", 2, 2, 1, {0, 0, 1, 0}, 1, 1, {0}},
        {"4 x 2 keeps its columns apart", 4, 2, 1, {0, 0, 200, 200, 0, 0, 200, 200}, 2, 1, {0, 200}},
        {"2 x 4 keeps its rows apart", 2, 4, 1, {10, 10, 10, 10, 90, 90, 90, 90}, 1, 2, {10, 90}},
        {"two channels stay apart", 2, 2, 2, {255, 0, 255, 0, 255, 0, 255, 0}, 1, 1, {255, 0}},
        {"3 x 1: the odd column falls out, the lone row counts twice", 3, 1, 1, {0, 100, 40}, 1, 1, {50}},
        {"1 x 2: the lone column counts twice", 1, 2, 1, {10, 31}, 1, 1, {21}},
        {"5 x 2: five columns make two", 5, 2, 1, {0, 8, 16, 24, 99, 0, 8, 16, 24, 99}, 2, 1, {4, 20}},
        {"1 x 1 stays 1 x 1", 1, 1, 4, {1, 2, 3, 4}, 1, 1, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = c.width, h = c.height;
        const std::vector<unsigned char> out = gl::half_level(c.pixels, w, h, c.channels);
        EXPECT_EQ(w, c.out_width);
        EXPECT_EQ(h, c.out_height);
        EXPECT_EQ(out, c.expected);
    }
}

// ---- the whole player, offscreen ----

namespace {

using test::run;

// The player's environment besides a display-less one's. The software OpenGL driver keeps a
// few hundred bytes to the end of the process, after it has been unloaded: leak checks are
// off (the rest of the sanitizer still watches the player). Under ThreadSanitizer the driver
// rasterises on the main thread: its worker threads meet through code the sanitizer cannot
// see into, and would be reported as racing.
std::vector<std::string> player_env(std::vector<std::string> more = {}) {
    more.push_back("ASAN_OPTIONS=detect_leaks=0");
#ifdef __SANITIZE_THREAD__
    more.push_back("LP_NUM_THREADS=0");
#endif
    return more;
}

}  // namespace

TEST(Player, DrawsTheGameOffscreenIntoAPng) {
    // Desktop OpenGL, then OpenGL ES as on phones: the same shaders serve both.
    for (const char* gl : {"KERB_GL=core", "KERB_GL=es"}) {
        SCOPED_TRACE(gl);
        test::TempDir dir;
        const auto png = dir.path() / "shot.png";
        ASSERT_EQ(run({KERB_PLAYER, "--scene", "Level1", "--screenshot", png.string(), "--frames", "5", "--width", "640", "--height", "360"},
                      player_env({gl})),
                  0);
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);
        // Not blank and not one colour: a scene with many colours, something in every band.
        std::set<std::uint32_t> colours;
        std::set<std::uint32_t> band_colours[3];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 3;
                const std::uint32_t c = p[0] << 16 | p[1] << 8 | p[2];
                colours.insert(c);
                band_colours[y * 3 / h].insert(c);
            }
        stbi_image_free(px);
        EXPECT_GT(colours.size(), 200u);
        for (const auto& b : band_colours) EXPECT_GT(b.size(), 8u);
    }
}

TEST(Player, ScriptedRunsKeepOffThePlayersOwnSave) {
    test::TempDir dir;
    const auto home = dir.path() / "home";
    const auto script = dir.write("probe.kss", "pref set int Probe 1\nframes 2\n");
    const std::vector<std::string> args = {KERB_PLAYER, "--scene", "Level1", "--scenario", script.string(), "--screenshot",
                                           (dir.path() / "x.png").string(), "--width", "320", "--height", "180"};
    ASSERT_EQ(run(args, player_env({"XDG_DATA_HOME=" + home.string()})), 0);
    EXPECT_FALSE(std::filesystem::exists(home / "kerbside" / "prefs.dat"));
    // A save file named on purpose is written, change and all.
    std::vector<std::string> named = args;
    named.insert(named.end(), {"--prefs", (dir.path() / "mine.dat").string()});
    ASSERT_EQ(run(named, player_env({"XDG_DATA_HOME=" + home.string()})), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "mine.dat"));
}

TEST(Player, WithoutADisplayAsksForOneUnlessDrawingOffscreen) {
    test::TempDir dir;
    const auto err = dir.path() / "stderr.txt";
    EXPECT_EQ(run({KERB_PLAYER, "--scene", "Level1"}, player_env(), err), 1);
    std::ifstream in(err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("display"), std::string::npos);
    EXPECT_NE(lines[0].find("--headless"), std::string::npos);
    // A screenshot that cannot be written is an error, not a silent success.
    EXPECT_EQ(run({KERB_PLAYER, "--scene", "Level1", "--screenshot", (dir.path() / "no/such/dir/x.png").string(), "--width", "320",
                   "--height", "180"},
                  player_env()),
              1);
}

TEST(Player, TheAutopilotSaysWhenASceneHasNoRouteToDrive) {
    test::TempDir dir;
    const auto err = dir.path() / "stderr.txt";
    // The main menu never carries a route, however many levels do.
    ASSERT_EQ(run({KERB_PLAYER, "--autopilot", "--scene", "MainMenu", "--frames", "2", "--screenshot", (dir.path() / "x.png").string(),
                   "--width", "320", "--height", "180"},
                  player_env(), err),
              0);
    std::ifstream in(err);
    std::string line, found;
    while (std::getline(in, line))
        if (line.rfind("kerbside: autopilot: ", 0) == 0) found += line + "\n";
    // Said once, not on every frame.
    EXPECT_EQ(found, "kerbside: autopilot: scene 'MainMenu' has no AutopilotRoute\n");
}

namespace {

// A small world with one of each thing the renderer draws in a pass of its own: a sign of 3-D
// text in magenta, a pane of red glass, a green lens flare against the sky, and the sun in
// view above them. The "Bare" scene is the same world without the sign, the glass and the flare.
std::string pass_fixture(bool extras) {
    const std::string active = extras ? "true" : "false";
    return R"({ "objects": [
  { "name": "Sun", "rotation": [35, 180, 0], "components": [ { "type": "Light" } ] },
  { "name": "Eye", "tag": "MainCamera", "position": [0, 1.5, 0], "rotation": [-10, 0, 0],
    "components": [ { "type": "Camera", "fields": { "fieldOfView": 60, "farClipPlane": 300 } } ] },
  { "name": "Ground", "position": [0, -0.1, 0], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [200, 0.2, 200] } },
    { "type": "MeshRenderer", "fields": { "color": "#3c8c3c" } } ] },
  { "name": "Block", "position": [-2, 1, 14], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [2, 2, 2] } },
    { "type": "MeshRenderer", "fields": { "color": "#4050a0" } } ] },
  { "name": "Sign", "active": )" + active + R"(, "position": [0, 3, 12], "components": [
    { "type": "TextMesh", "fields": { "text": "KERB", "characterSize": 1.0, "color": "#ff00ff", "anchor": 4 } } ] },
  { "name": "Glass", "active": )" + active + R"(, "position": [0, 1, 8], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [1.5, 1.5, 0.1] } },
    { "type": "MeshRenderer", "fields": { "color": "#ff000080" } } ] },
  { "name": "Flare", "active": )" + active + R"(, "position": [3, 4, 10], "components": [
    { "type": "LensFlare", "fields": { "color": "#00ff00", "brightness": 1.0 } } ] }
] })";
}

struct PixelCounts {
    int magenta = 0;  // the sign
    int red = 0;      // the glass over the ground and the sky
    int green = 0;    // the flare, brighter than any lit grass
    int white = 0;    // the sun's glow; the sky and the fog stay below it
};

PixelCounts count_pixels(const std::filesystem::path& png) {
    PixelCounts counts;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return counts;
    for (int i = 0; i < w * h; ++i) {
        const int r = px[i * 3], g = px[i * 3 + 1], b = px[i * 3 + 2];
        counts.magenta += r > 180 && b > 180 && g < 100;
        counts.red += r > g + 60 && r > b + 60;
        counts.green += g > 250 && r < 200;
        counts.white += r > 245 && g > 245 && b > 225;
    }
    stbi_image_free(px);
    return counts;
}

// The game's content in `dir`/content with a build of scenes of its own (name, JSON), in
// that order; returns the content folder.
std::filesystem::path own_world(test::TempDir& dir, std::initializer_list<std::pair<std::string, std::string>> scenes) {
    const auto content = dir.path() / "content";
    std::filesystem::copy(KERB_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
    std::string build;
    for (const auto& [name, json] : scenes) {
        build += (build.empty() ? "\"" : ", \"") + name + "\"";
        dir.write("content/scenes/" + name + ".json", json);
    }
    dir.write("content/build.json", R"({ "scenes": [)" + build + "] }");
    return content;
}

}  // namespace

TEST(Player, DrawsTextGlassFlaresAndTheSunsGlow) {
    // The levels show none of these at rest (no 3-D text, no glass, flares only while braking,
    // the sun behind the camera), so a world of their own puts every pass on screen.
    test::TempDir dir;
    const auto content = own_world(dir, {{"Passes", pass_fixture(true)}, {"Bare", pass_fixture(false)}});
    for (const char* gl : {"KERB_GL=core", "KERB_GL=es"}) {
        SCOPED_TRACE(gl);
        PixelCounts seen[2];
        for (int extras = 0; extras < 2; ++extras) {
            const auto png = dir.path() / (extras ? "passes.png" : "bare.png");
            ASSERT_EQ(run({KERB_PLAYER, "--content", content.string(), "--scene", extras ? "Passes" : "Bare", "--screenshot", png.string(),
                           "--frames", "3", "--width", "640", "--height", "360"},
                          player_env({gl})),
                      0);
            seen[extras] = count_pixels(png);
        }
        const PixelCounts& bare = seen[0];
        const PixelCounts& full = seen[1];
        EXPECT_EQ(bare.magenta, 0);
        EXPECT_EQ(bare.red, 0);
        EXPECT_EQ(bare.green, 0);
        EXPECT_GT(bare.white, 10) << "the sun's glow";
        EXPECT_GT(full.magenta, 100) << "the sign";
        EXPECT_GT(full.red, 300) << "the glass";
        EXPECT_GT(full.green, 10) << "the flare";
        EXPECT_GT(full.white, 10) << "the sun's glow";
    }
}

// ---- the render scale ----

TEST(RenderScale, FollowsTheFrameTimesBetweenTheFloorAndTheCeiling) {
    constexpr double kBudget = 1.0 / 60.0;
    struct Case {
        const char* what;
        float ceiling;
        double frame;  // seconds, every frame
        int windows;   // decisions made
        float expected;
    };
    const Case cases[] = {
        {"slow frames lower it a step a decision", 1.0f, kBudget * 1.5, 2, 0.75f},
        {"never below the floor", 1.0f, kBudget * 3.0, 20, 0.5f},
        {"frames near the budget keep it", 1.0f, kBudget * 1.05, 10, 1.0f},
        {"quick frames never raise it past the ceiling", 0.75f, kBudget * 0.2, 10, 0.75f},
        {"frames of a load or a dragged window do not count", 1.0f, 0.5, 10, 1.0f},
        {"a ceiling under the floor is the floor", 0.1f, kBudget * 0.2, 3, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScaleGovernor governor(c.ceiling);
        const int window = RenderScaleGovernor::Settings{}.window;
        for (int i = 0; i < c.windows * window; ++i) governor.observe(c.frame);
        EXPECT_FLOAT_EQ(governor.scale(), c.expected);
    }
}

TEST(RenderScale, ComesBackWhenFramesAreQuickAgainAndDecidesOncePerWindow) {
    RenderScaleGovernor governor(1.0f);
    const int window = RenderScaleGovernor::Settings{}.window;
    for (int i = 0; i < 3 * window; ++i) governor.observe(0.03);
    EXPECT_FLOAT_EQ(governor.scale(), 0.625f);
    // One slow window, not frame by frame: a single stutter inside a quick window changes nothing.
    for (int i = 0; i < window - 1; ++i) EXPECT_FLOAT_EQ(governor.observe(0.005), 0.625f);
    EXPECT_FLOAT_EQ(governor.observe(0.005), 0.75f);
    for (int i = 0; i < 10 * window; ++i) governor.observe(0.005);
    EXPECT_FLOAT_EQ(governor.scale(), 1.0f);
}

TEST(RenderScale, KnowsTheSoftwareRenderersByName) {
    const std::pair<const char*, bool> names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true},           {"Apple Software Renderer", true},
        {"GDI Generic", true},                      {"AMD Radeon RX 6800", false}, {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    };
    for (const auto& [name, software] : names) EXPECT_EQ(software_renderer(name), software) << name;
}

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The largest difference of a channel between two pictures of one size, in a rectangle
    // (x0, y0 inclusive to x1, y1 exclusive, rows from the top).
    int max_difference(const Picture& o, int x0, int y0, int x1, int y1) const {
        int most = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k) {
                    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + k;
                    most = std::max(most, std::abs(rgb[i] - o.rgb[i]));
                }
        return most;
    }
    int max_difference(const Picture& o) const { return max_difference(o, 0, 0, width, height); }
    // Pixels whose channels together differ by more than `above`.
    int pixels_differing(const Picture& o, int above) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const int d = std::abs(rgb[i] - o.rgb[i]) + std::abs(rgb[i + 1] - o.rgb[i + 1]) + std::abs(rgb[i + 2] - o.rgb[i + 2]);
            n += d > above ? 1 : 0;
        }
        return n;
    }
    double mean_difference(const Picture& o) const {
        double sum = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i) sum += std::abs(rgb[i] - o.rgb[i]);
        return rgb.empty() ? 0.0 : sum / static_cast<double>(rgb.size());
    }
};

Picture load_picture(const std::filesystem::path& png) {
    Picture p;
    int n = 0;
    unsigned char* px = stbi_load(png.c_str(), &p.width, &p.height, &n, 3);
    if (px) p.rgb.assign(px, px + static_cast<std::size_t>(p.width) * p.height * 3);
    stbi_image_free(px);
    return p;
}

// A still world: a camera over the ground looking at a block in the sun (casting a shadow,
// unless `casts` is false).
std::string still_fixture(float block_x, bool casts = true) {
    return R"({ "objects": [
  { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light" } ] },
  { "name": "Eye", "tag": "MainCamera", "position": [0, 3, 0], "rotation": [15, 0, 0],
    "components": [ { "type": "Camera", "fields": { "fieldOfView": 60, "farClipPlane": 300 } } ] },
  { "name": "Ground", "position": [0, -0.1, 0], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [200, 0.2, 200] } },
    { "type": "MeshRenderer", "fields": { "color": "#3c8c3c" } } ] },
  { "name": "Block", "position": [)" + std::to_string(block_x) + R"(, 1, 12], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [2, 2, 2] } },
    { "type": "MeshRenderer", "fields": { "color": "#c05040", "castShadows": )" + (casts ? std::string("true") : std::string("false")) + R"( } } ] }
] })";
}

// A 320 x 180 screenshot of `scene` from the content folder `content`, written to `dir` as
// `name`.png, the player run with `more` arguments.
Picture small_shot(test::TempDir& dir, const std::filesystem::path& content, const std::string& scene, const std::string& name,
                   std::vector<std::string> more) {
    const auto png = dir.path() / (name + ".png");
    std::vector<std::string> args = {KERB_PLAYER, "--content", content.string(), "--scene", scene, "--screenshot", png.string(),
                                     "--width", "320", "--height", "180"};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(run(args, player_env()), 0) << name;
    return load_picture(png);
}

}  // namespace

TEST(Player, AStillPictureIsShownAgainAndFollowsAnyChange) {
    // From the third still frame on the last picture is shown again rather than drawn: it
    // must be the picture a full drawing gives, and must give way as soon as anything moves.
    test::TempDir dir;
    const auto content = own_world(dir, {{"Still", still_fixture(-3)}, {"Moved", still_fixture(3)}});
    dir.write("move.kss", "frames 10\nmove /Block 3 1 12\nframes 3\n");
    auto shot = [&](const std::string& scene, const std::string& name, std::vector<std::string> more) {
        return small_shot(dir, content, scene, name, std::move(more));
    };
    const Picture first = shot("Still", "first", {"--frames", "1"});
    const Picture held = shot("Still", "held", {"--frames", "10"});
    const Picture moved_first = shot("Moved", "moved-first", {"--frames", "1"});
    const Picture moved_later = shot("Still", "moved-later", {"--scenario", (dir.path() / "move.kss").string()});
    ASSERT_EQ(first.rgb.size(), 320u * 180u * 3u);
    ASSERT_EQ(held.rgb.size(), first.rgb.size());
    ASSERT_EQ(moved_first.rgb.size(), first.rgb.size());
    ASSERT_EQ(moved_later.rgb.size(), first.rgb.size());
    EXPECT_GT(first.max_difference(moved_first), 100) << "the block is in the picture";
    EXPECT_EQ(held.max_difference(first), 0);
    EXPECT_EQ(moved_later.max_difference(moved_first), 0);
}

TEST(Player, TheSunsShadowDarkensTheGroundFromTheFirstFrameAndFollowsTheCaster) {
    // The shadow map a frame reads is drawn by the frame before, save the first frame's;
    // the shadow darkens the ground the block hides from the sun and lightens nothing.
    test::TempDir dir;
    const auto content = own_world(dir, {{"Casting", still_fixture(-3)}, {"Bare", still_fixture(-3, false)}, {"Moved", still_fixture(3)}});
    dir.write("move.kss", "frames 4\nmove /Block 3 1 12\nframes 2\n");
    auto shot = [&](const std::string& scene, const std::string& name, std::vector<std::string> more) {
        return small_shot(dir, content, scene, name, std::move(more));
    };
    struct Case {
        const char* name;
        int frames;
    };
    for (const Case& c : {Case{"first frame", 1}, Case{"later frame", 4}}) {
        SCOPED_TRACE(c.name);
        const std::string frames = std::to_string(c.frames);
        const Picture casting = shot("Casting", std::string("casting-") + frames, {"--frames", frames});
        const Picture bare = shot("Bare", std::string("bare-") + frames, {"--frames", frames});
        ASSERT_EQ(casting.rgb.size(), 320u * 180u * 3u);
        ASSERT_EQ(bare.rgb.size(), casting.rgb.size());
        int darker = 0, lighter = 0;
        for (std::size_t i = 0; i + 2 < casting.rgb.size(); i += 3) {
            const int change = (casting.rgb[i] + casting.rgb[i + 1] + casting.rgb[i + 2]) - (bare.rgb[i] + bare.rgb[i + 1] + bare.rgb[i + 2]);
            darker += change < -60 ? 1 : 0;
            lighter += change > 6 ? 1 : 0;
        }
        EXPECT_GT(darker, 30) << "the block's shadow on the ground (75 pixels of 320 x 180 when written)";
        EXPECT_EQ(lighter, 0);
    }
    // Moved, the block's shadow is where the moved scene's first frame draws it, two frames on.
    const Picture moved_first = shot("Moved", "moved-first", {"--frames", "1"});
    const Picture moved_later = shot("Casting", "moved-later", {"--scenario", (dir.path() / "move.kss").string()});
    ASSERT_EQ(moved_later.rgb.size(), moved_first.rgb.size());
    EXPECT_EQ(moved_later.max_difference(moved_first), 0);
}

// Blocks in the sun along a wide ground at `block_xs` (named Block0, Block1, ...), the camera
// at `eye_x` looking along the ground. A box falls in the distance for the first hundred
// frames or so, so the frames are drawn, not shown again, while the rest stands still and is
// merged.
std::string merged_blocks_fixture(float eye_x, std::initializer_list<float> block_xs) {
    std::string blocks;
    int n = 0;
    for (float x : block_xs)
        blocks += R"(,
  { "name": "Block)" + std::to_string(n++) + R"(", "position": [)" + std::to_string(x) + R"(, 1, 12], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [2, 2, 2] } },
    { "type": "MeshRenderer", "fields": { "color": "#c05040" } } ] })";
    return R"({ "objects": [
  { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light" } ] },
  { "name": "Eye", "tag": "MainCamera", "position": [)" + std::to_string(eye_x) + R"(, 3, 0], "rotation": [15, 0, 0],
    "components": [ { "type": "Camera", "fields": { "fieldOfView": 60, "farClipPlane": 300 } } ] },
  { "name": "Drop", "position": [40, 60, 90], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [0.5, 0.5, 0.5] } },
    { "type": "MeshRenderer", "fields": { "color": "#202020" } },
    { "type": "Rigidbody", "fields": { "mass": 1 } } ] },
  { "name": "Ground", "position": [40, -0.1, 0], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [300, 0.2, 200] } },
    { "type": "MeshRenderer", "fields": { "color": "#3c8c3c" } } ] })" + blocks + R"(
] })";
}

TEST(Player, TheStillScenerysShadowsFollowTheSceneryAndTheView) {
    // Merged still scenery casts into a map of its own, wider than the frame's square and
    // drawn again only when needed; each frame copies its part. When a merged caster moves, or
    // the view moves past that map's margin, the shadows must be where a world that started
    // that way has them (a map left stale keeps the old shadow, or reads past its edge).
    test::TempDir dir;
    const auto content = own_world(dir, {{"Block", merged_blocks_fixture(0, {-3})},
                                         {"BlockMoved", merged_blocks_fixture(0, {3})},
                                         {"Blocks", merged_blocks_fixture(0, {-3, 83})},
                                         {"BlocksFromFar", merged_blocks_fixture(80, {-3, 83})}});
    struct Case {
        const char* name;
        const char* scene;
        const char* script;
        const char* reference;  // the scene as the script leaves it, from the start
    };
    const Case cases[] = {
        {"a merged caster moves", "Block", "frames 40\nmove /Block0 3 1 12\nframes 3\n", "BlockMoved"},
        {"the view moves 80 m", "Blocks", "frames 40\nmove /Eye 80 3 0\nframes 3\n", "BlocksFromFar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string(c.scene) + ".kss";
        dir.write(script, c.script);
        const Picture moved = small_shot(dir, content, c.scene, std::string(c.scene) + "-moved", {"--scenario", (dir.path() / script).string()});
        const Picture reference = small_shot(dir, content, c.reference, c.reference, {"--frames", "43"});
        const Picture before = small_shot(dir, content, c.scene, c.scene, {"--frames", "43"});
        ASSERT_EQ(moved.rgb.size(), 320u * 180u * 3u);
        ASSERT_EQ(reference.rgb.size(), moved.rgb.size());
        ASSERT_EQ(before.rgb.size(), moved.rgb.size());
        EXPECT_GT(before.pixels_differing(reference, 60), 30) << "the two pictures differ by a block and its shadow";
        EXPECT_LE(moved.pixels_differing(reference, 60), 2);
    }
}

// A wall facing the camera and a post before it, under one of two suns: the first, behind
// the wall, leaves the wall's face in its own shade; the second, behind the camera, throws the
// post's shadow on it. `first_on`: the first sun is the one enabled at the start (never both,
// so which is the sun does not hang on the order of the objects). A box falling behind the
// wall keeps the frames drawn, not shown again, while the rest stands still and is merged.
std::string turning_sun_fixture(bool first_on) {
    const std::string first = first_on ? "true" : "false", second = first_on ? "false" : "true";
    return R"({ "objects": [
  { "name": "SunBehindWall", "active": )" + first + R"(, "rotation": [40, 210, 0], "components": [ { "type": "Light" } ] },
  { "name": "SunBehindEye", "active": )" + second + R"(, "rotation": [40, 30, 0], "components": [ { "type": "Light" } ] },
  { "name": "Eye", "tag": "MainCamera", "position": [0, 3, 0], "rotation": [5, 0, 0],
    "components": [ { "type": "Camera", "fields": { "fieldOfView": 60, "farClipPlane": 300 } } ] },
  { "name": "Drop", "position": [5, 12, 25], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [0.5, 0.5, 0.5] } },
    { "type": "MeshRenderer", "fields": { "color": "#202020" } },
    { "type": "Rigidbody", "fields": { "mass": 1 } } ] },
  { "name": "Ground", "position": [0, -0.1, 0], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [200, 0.2, 200] } },
    { "type": "MeshRenderer", "fields": { "color": "#3c8c3c" } } ] },
  { "name": "Wall", "position": [0, 4, 20], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [16, 8, 1] } },
    { "type": "MeshRenderer", "fields": { "color": "#d0d0d0" } } ] },
  { "name": "Post", "position": [-5, 4, 16], "components": [
    { "type": "MeshFilter", "fields": { "primitive": "box", "size": [1, 8, 1] } },
    { "type": "MeshRenderer", "fields": { "color": "#c05040" } } ] }
] })";
}

TEST(Player, StillSceneryFollowsTheSunWhenItTurns) {
    // Still scenery is merged and split by the faces the sun reaches, after a few still frames;
    // when the sun turns, the faces it reaches now must take their shadows, as they do in a
    // world that had this sun from the start.
    test::TempDir dir;
    const auto content = own_world(dir, {{"Turning", turning_sun_fixture(true)}, {"Turned", turning_sun_fixture(false)}});
    dir.write("turn.kss", "frames 40\nset-active /SunBehindWall false\nset-active /SunBehindEye true\nframes 3\n");
    auto shot = [&](const std::string& scene, const std::string& name) {
        return small_shot(dir, content, scene, name, {"--scenario", (dir.path() / "turn.kss").string()});
    };
    const Picture turning = shot("Turning", "turning");
    const Picture turned = shot("Turned", "turned");
    ASSERT_EQ(turning.rgb.size(), 320u * 180u * 3u);
    ASSERT_EQ(turned.rgb.size(), turning.rgb.size());
    EXPECT_EQ(turning.max_difference(turned), 0);
}

TEST(Player, ARenderScaleDrawsFewerPixelsOfTheSameViewWithTheUiSharp) {
    test::TempDir dir;
    auto shot = [&](const std::string& name, std::vector<std::string> more) {
        const auto png = dir.path() / (name + ".png");
        std::vector<std::string> args = {KERB_PLAYER, "--scene", "Level1", "--screenshot", png.string(), "--frames", "5",
                                         "--width", "640", "--height", "360"};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(run(args, player_env()), 0) << name;
        return load_picture(png);
    };
    const Picture full = shot("full", {});
    const Picture half = shot("half", {"--render-scale", "0.5"});
    ASSERT_EQ(full.width, 640);
    ASSERT_EQ(half.width, 640);
    ASSERT_EQ(half.height, 360);
    EXPECT_GT(half.max_difference(full), 30) << "the 3-D view is drawn coarser";
    EXPECT_LT(half.mean_difference(full), 6.0) << "the same view";
    // The countdown's panel at the top centre is UI, drawn at the window's own size.
    EXPECT_LE(half.max_difference(full, 280, 10, 360, 32), 2);
}

TEST(Player, ARoundedPanelIsOneEvenColourInsideItsCornersAndClearOutsideThem) {
    // A translucent panel's outline is worked out per pixel: inside it the panel is one colour
    // over the background, with no seam where its two triangles meet, and its corners are cut.
    test::TempDir dir;
    const auto content = own_world(dir, {{"Panel", R"({ "objects": [
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Back", "components": [
      { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
      { "type": "Image", "fields": { "color": "#204060" } } ] },
    { "name": "Panel", "components": [
      { "type": "RectTransform", "fields": { "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5], "sizeDelta": [400, 200] } },
      { "type": "Image", "fields": { "color": "#ff000080", "sprite": "rounded" } } ] } ] }
] })"}});
    const auto png = dir.path() / "panel.png";
    ASSERT_EQ(run({KERB_PLAYER, "--content", content.string(), "--scene", "Panel", "--screenshot", png.string(), "--frames", "2", "--width",
                   "640", "--height", "360"},
                  player_env()),
              0);
    const Picture shot = load_picture(png);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 360);
    auto pixel = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3;
        return std::array<int, 3>{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]};
    };
    // The panel covers x 220 to 420 and y 130 to 230 at half the canvas's size; its corners'
    // radius is 7 pixels.
    const auto middle = pixel(320, 180);
    EXPECT_NEAR(middle[0], (255 + 0x20) / 2, 3) << "half the panel's red over the background";
    EXPECT_NEAR(middle[2], 0x60 / 2, 3);
    int uneven = 0;
    for (int y = 131; y < 229; ++y)
        for (int x = 221; x < 419; ++x) {
            const bool in_corner = (x < 228 || x >= 412) && (y < 138 || y >= 222);
            if (!in_corner && pixel(x, y) != middle) ++uneven;
        }
    EXPECT_EQ(uneven, 0);
    const std::array<int, 3> back{0x20, 0x40, 0x60};
    for (auto [x, y] : {std::pair{220, 130}, std::pair{419, 130}, std::pair{220, 229}, std::pair{419, 229}}) EXPECT_EQ(pixel(x, y), back) << x << ", " << y;
}
