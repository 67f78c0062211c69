// The UI widget model and pointer routing.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {
// Exercises widget layout, pointer routing, audio voices and input state through small scenes
// built in code. Counter tallies the pointer events and clicks that reach it, and Hud registers
// its Click by name so that buttons and triggers can call it from their action lists. Pointer
// tests place widgets on Hud's canvas, then feed pointer_down, pointer_move and pointer_up to
// engine.ui(), where the pointer id ties a press to its later moves and release. The audio and
// input tests create their own Engine and step time with engine.frame.
class Counter : public Behaviour {
public:
    int clicks = 0, downs = 0, ups = 0, drags = 0;
    Vec2 last{0, 0};
    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& e) override { ++downs, last = e.position; }
    void on_drag(const PointerEvent& e) override { ++drags, last = e.position; }
    void on_pointer_up(const PointerEvent& e) override { ++ups, last = e.position; }
    void Click() { ++clicks; }
};

// The engine is a member, so each test starts with a fresh one. The canvas pointer does not own
// its object, which the engine created.
struct Hud : ::testing::Test {
    Engine engine;
    GameObject* canvas = nullptr;
    void SetUp() override {
        // Action entries refer to "Counter" and "Click" as strings, so both names must be
        // registered before a button or trigger runs its list.
        engine.registry().add<Counter, Behaviour>("Counter").op("Click", &Counter::Click);
        canvas = &engine.create_object("Canvas");
        canvas->add_component<Canvas>();
    }
    // A widget of `w` x `h` centred at (x, y) on the canvas.
    GameObject& widget(const std::string& name, float x, float y, float w, float h, GameObject* parent = nullptr) {
        GameObject& o = engine.create_object(name, parent ? parent : canvas);
        auto& r = o.add_component<UIRect>();
        // With both anchors on the canvas's lower left corner, anchored_position is a plain canvas
        // point and size_delta is the full size, since the anchors span no area of their own.
        r.anchor_min = r.anchor_max = {0, 0};
        r.anchored_position = {x, y};
        r.size_delta = {w, h};
        if (parent) r.anchored_position -= parent->get_component<UIRect>()->canvas_rect().center() - Vec2(0, 0);
        // A rectangle with an Image is enough to stop a press: the dialog in the blocking test
        // below has nothing else.
        o.add_component<Image>();
        return o;
    }
    Button& button(const std::string& name, float x, float y, Counter& target) {
        GameObject& o = widget(name, x, y, 100, 50);
        auto& b = o.add_component<Button>();
        b.on_click.push_back({ref(&target.object()), "Counter", "Click", {}});
        return b;
    }
};
}  // namespace

TEST(UIRect, AnchorsPivotAndSizeGiveTheCanvasRectangle) {
    Engine engine;
    GameObject& canvas = engine.create_object("c");
    canvas.add_component<Canvas>();
    GameObject& panel = engine.create_object("panel", &canvas);
    auto& pr = panel.add_component<UIRect>();
    pr.anchor_min = {0, 0};
    pr.anchor_max = {1, 1};
    pr.size_delta = {-40, -20};  // stretched, inset by 20 and 10
    const Rect p = pr.canvas_rect();
    // The anchors span the whole 1280 x 720 canvas and size_delta is added to that: 1280 - 40 =
    // 1240 and 720 - 20 = 700. The centred pivot splits the difference evenly between opposite
    // sides.
    EXPECT_FLOAT_EQ(p.x, 20);
    EXPECT_FLOAT_EQ(p.y, 10);
    EXPECT_FLOAT_EQ(p.width, 1240);
    EXPECT_FLOAT_EQ(p.height, 700);
    GameObject& corner = engine.create_object("corner", &panel);
    auto& cr = corner.add_component<UIRect>();
    cr.anchor_min = cr.anchor_max = {1, 0};  // bottom right of the panel
    cr.pivot = {1, 0};
    cr.anchored_position = {-5, 5};
    cr.size_delta = {100, 50};
    const Rect c = cr.canvas_rect();
    // The panel's right edge is at 1260. The offset of -5 puts the pivot, here the widget's own
    // bottom right corner, at 1255, and the left edge is a width of 100 further left. Vertically,
    // the panel's bottom at 10 plus 5 gives 15.
    EXPECT_FLOAT_EQ(c.x, 20 + 1240 - 5 - 100);
    EXPECT_FLOAT_EQ(c.y, 15);
}

TEST(CanvasShape, WidensForWideScreensAndGrowsTallerForNarrowOnes) {
    struct Case {
        const char* screen;
        float w, h, canvas_w, canvas_h;
    };
    // One side stays at its reference length and the other grows to match the screen's shape. 2340
    // x 1080 keeps the height and widens to 720 * 2340 / 1080 = 1560; 1024 x 768 keeps the width
    // and grows to 1280 * 768 / 1024 = 960. Sizes without a usable shape fall back to the
    // reference.
    const Case cases[] = {
        {"16:9, the reference", 1280, 720, 1280, 720},
        {"16:9 at another size", 1920, 1080, 1280, 720},
        {"19.5:9 phone", 2340, 1080, 1560, 720},
        {"21:9", 2520, 1080, 1680, 720},
        {"4:3", 1024, 768, 1280, 960},
        {"portrait phone", 1080, 2340, 1280, 2773.333f},
        {"a small 16:9 window", 427, 240, 1281, 720},
        {"no area", 0, 720, 1280, 720},
        {"negative", -5, -5, 1280, 720},
        {"not a number", std::nanf(""), 720, 1280, 720},
        {"infinite", INFINITY, 720, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const Vec2 size = canvas_size_for({c.w, c.h});
        EXPECT_NEAR(size.x, c.canvas_w, 1e-2);
        EXPECT_NEAR(size.y, c.canvas_h, 1e-2);
        // The reference area always fits, and a real screen's shape is kept.
        EXPECT_GE(size.x, kCanvasWidth);
        EXPECT_GE(size.y, kCanvasHeight);
        // The unusable rows have no ratio to compare. NaN already fails c.w > 0, while infinity
        // passes it and needs the isfinite check.
        if (c.w > 0 && c.h > 0 && std::isfinite(c.w)) {
            EXPECT_NEAR(size.x / size.y, c.w / c.h, 1e-4);
        }
    }
}

// The driving controls of a level as they are laid out: corners anchored to the screen's
// edges, a panel centred on it and the dimming stretched over all of it.
TEST_F(Hud, OnAnyScreenShapeAnchoredWidgetsKeepToTheEdgesAndStretchedOnesCoverIt) {
    auto anchored = [&](const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) -> UIRect& {
        auto& r = engine.create_object(name, canvas).add_component<UIRect>();
        r.anchor_min = r.anchor_max = anchor;
        r.anchored_position = position;
        r.size_delta = size;
        return r;
    };
    UIRect& pause = anchored("pause", {1, 1}, {-62, -52}, {88, 88});
    UIRect& left = anchored("left", {0, 0}, {130, 110}, {140, 140});
    UIRect& go = anchored("go", {1, 0}, {-120, 150}, {120, 200});
    UIRect& window = anchored("window", {0.5f, 0.5f}, {0, 0}, {640, 420});
    UIRect& dim = anchored("dim", {0, 0}, {0, 0}, {0, 0});
    // Anchors at opposite corners with a zero size_delta make the rectangle equal to the canvas
    // itself, which is why its checks below can be exact.
    dim.anchor_max = {1, 1};
    auto& target = engine.create_object("t").add_component<Counter>();
    // Only this widget gets an Image and a Button. The dimming is created later and covers the
    // whole canvas, but with a bare UIRect it does not take the press meant for the button.
    go.object().add_component<Image>();
    go.object().add_component<Button>().on_click.push_back({ref(&target.object()), "Counter", "Click", {}});

    for (const Vec2 screen : {Vec2(1280, 720), Vec2(2340, 1080), Vec2(2520, 1080), Vec2(1024, 768), Vec2(427, 240)}) {
        SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
        // The new size shows in canvas_rect at once; no frame is run anywhere in this loop.
        engine.ui().set_screen_size(screen);
        const Vec2 c = engine.ui().canvas_size();
        const Rect p = pause.canvas_rect();
        EXPECT_NEAR(c.x - (p.x + p.width), 18, 1e-3);  // 62 - 88 / 2 from the right edge
        EXPECT_NEAR(c.y - (p.y + p.height), 8, 1e-3);
        const Rect l = left.canvas_rect();
        // 130 - 140 / 2 = 60, and 110 - 70 = 40 for y. Anchored at the origin, these distances are
        // the same for every screen.
        EXPECT_NEAR(l.x, 60, 1e-3);
        EXPECT_NEAR(l.y, 40, 1e-3);
        const Rect g = go.canvas_rect();
        EXPECT_NEAR(c.x - (g.x + g.width), 60, 1e-3);
        EXPECT_NEAR(window.canvas_rect().center().x, c.x / 2, 1e-3);
        EXPECT_NEAR(window.canvas_rect().center().y, c.y / 2, 1e-3);
        const Rect d = dim.canvas_rect();
        EXPECT_EQ(d.x, 0);
        EXPECT_EQ(d.y, 0);
        EXPECT_EQ(d.width, c.x);
        EXPECT_EQ(d.height, c.y);
        // Pointers find the control where it is drawn.
        const int before = target.clicks;
        engine.ui().pointer_down(0, g.center());
        engine.ui().pointer_up(0, g.center());
        EXPECT_EQ(target.clicks, before + 1);
    }
}

TEST_F(Hud, PressAndReleaseOverAButtonClicksIt) {
    auto& target = engine.create_object("t").add_component<Counter>();
    Button& b = button("ok", 640, 360, target);
    engine.ui().pointer_down(0, {640, 360});
    EXPECT_TRUE(b.pressed());
    EXPECT_EQ(target.clicks, 0) << "a click happens on release";
    // The button spans 590 to 690 by 335 to 385, so the pointer has moved but is still over it,
    // and the release counts as a click.
    engine.ui().pointer_up(0, {650, 365});
    EXPECT_FALSE(b.pressed());
    EXPECT_EQ(target.clicks, 1);
    // Released elsewhere: no click.
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_move(0, {100, 100});
    engine.ui().pointer_up(0, {100, 100});
    EXPECT_EQ(target.clicks, 1);
}

TEST_F(Hud, NonInteractableOrHiddenButtonsDoNothing) {
    auto& target = engine.create_object("t").add_component<Counter>();
    Button& b = button("ok", 640, 360, target);
    b.interactable = false;
    // Calling click() directly is refused too, so the rule does not depend on pointer routing.
    EXPECT_FALSE(b.click());
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_up(0, {640, 360});
    // Made interactable again before hiding, so that the second half shows the effect of the
    // inactive object alone.
    b.interactable = true;
    b.object().set_active(false);
    EXPECT_FALSE(b.click());
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_up(0, {640, 360});
    EXPECT_EQ(target.clicks, 0);
}

TEST_F(Hud, ATopmostPanelBlocksWhatIsUnderIt) {
    auto& target = engine.create_object("t").add_component<Counter>();
    button("under", 640, 360, target);
    GameObject& panel = widget("dialog", 640, 360, 600, 400);  // later in order: drawn on top
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_up(0, {640, 360});
    EXPECT_EQ(target.clicks, 0);
    panel.set_active(false);
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_up(0, {640, 360});
    EXPECT_EQ(target.clicks, 1);
}

TEST_F(Hud, DragGoesToThePressedWidgetAndTouchesAreIndependent) {
    GameObject& wheel = widget("wheel", 200, 200, 200, 200);
    auto& w = wheel.add_component<Counter>();
    GameObject& pedal = widget("pedal", 1100, 150, 120, 120);
    auto& p = pedal.add_component<Counter>();
    // Two pointer ids are down at once, each on its own widget. The wheel covers 100 to 300 on
    // both axes, the pedal 1040 to 1160 by 90 to 210.
    engine.ui().pointer_down(1, {200, 200});
    engine.ui().pointer_down(2, {1100, 150});
    engine.ui().pointer_move(1, {900, 600});  // far outside: the drag still belongs to the wheel
    EXPECT_EQ(w.drags, 1);
    EXPECT_EQ(w.last, Vec2(900, 600));
    EXPECT_EQ(p.drags, 0);
    // The release lies outside the wheel and still goes to it, because pointer 1 was pressed
    // there. Pointer 2 must stay held, with no release reported to the pedal.
    engine.ui().pointer_up(1, {900, 600});
    EXPECT_EQ(w.ups, 1);
    EXPECT_TRUE(engine.ui().pointer_held(2));
    EXPECT_EQ(p.ups, 0);
    engine.ui().pointer_up(2, {1100, 150});
    EXPECT_EQ(p.ups, 1);
}

TEST_F(Hud, APressOnAButtonInAScrollViewThatTravelsBecomesAScroll) {
    auto& target = engine.create_object("t").add_component<Counter>();
    GameObject& view = widget("view", 640, 360, 600, 300);
    auto& scroll = view.add_component<ScrollView>();
    scroll.horizontal = true;
    scroll.vertical = false;
    // Centred in their parents: the content three views wide, an item at the view's centre.
    auto centred = [&](const std::string& name, GameObject& parent, Vec2 size) -> GameObject& {
        GameObject& o = engine.create_object(name, &parent);
        // Anchors and pivot keep their defaults, which centre the widget in its parent. The item
        // therefore starts at (640, 360), the point pressed below.
        o.add_component<UIRect>().size_delta = size;
        o.add_component<Image>();
        return o;
    };
    GameObject& content = centred("content", view, {1800, 300});
    scroll.content = ref(&content);
    // Sits on the view itself, so its counts show when the view, and not the button, receives the
    // pointer.
    auto& watcher = view.add_component<Counter>();
    GameObject& item = centred("item", content, {100, 100});
    auto& b = item.add_component<Button>();
    b.on_click.push_back({ref(&target.object()), "Counter", "Click", {}});
    auto* content_rect = content.get_component<UIRect>();
    const float x0 = content_rect->anchored_position.x;

    // A tap that wobbles less than the threshold is still a click, and scrolls nothing.
    engine.ui().pointer_down(0, {640, 360});
    // A travel of 6 by 2, about 6.3 units, stays under the threshold, and the item's 590 to 690
    // span still contains the release point.
    engine.ui().pointer_move(0, {646, 362});
    engine.ui().pointer_up(0, {646, 362});
    EXPECT_EQ(target.clicks, 1);
    EXPECT_FLOAT_EQ(content_rect->anchored_position.x, x0);
    EXPECT_EQ(watcher.downs, 0);

    // Further: the view takes the press with the whole travel, and the button does not click.
    engine.ui().pointer_down(0, {640, 360});
    engine.ui().pointer_move(0, {634, 360});
    EXPECT_TRUE(b.pressed());
    // Now 50 units from the press point. In this one move the button loses its press and the view
    // gets a down followed by a drag, so both counts become 1.
    engine.ui().pointer_move(0, {590, 360});
    EXPECT_FALSE(b.pressed());
    EXPECT_EQ(watcher.downs, 1);
    EXPECT_EQ(watcher.drags, 1);
    // The scroll is measured from the press point: 640 - 590 = 50. Counting from the previous move
    // at 634 would give 44 and make the content lag behind the pointer.
    EXPECT_FLOAT_EQ(content_rect->anchored_position.x, x0 - 50);
    engine.ui().pointer_move(0, {560, 360});
    EXPECT_FLOAT_EQ(content_rect->anchored_position.x, x0 - 80);
    // The content has moved 80 to the left, so the item's centre is now at 560 and this release
    // lands on the button again. No click follows because the press was taken from it, not because
    // the pointer is elsewhere.
    engine.ui().pointer_up(0, {560, 360});
    EXPECT_EQ(watcher.ups, 1);
    EXPECT_EQ(target.clicks, 1);
}

TEST_F(Hud, AButtonOutsideAnyScrollViewKeepsItsPressHoweverFarItMoves) {
    auto& target = engine.create_object("t").add_component<Counter>();
    Button& b = button("ok", 640, 360, target);
    engine.ui().pointer_down(0, {600, 350});
    // Travels over 80 units, more than the 50 that turned a press into a scroll in the test above,
    // while staying inside the button's 590 to 690 by 335 to 385.
    engine.ui().pointer_move(0, {680, 370});
    EXPECT_TRUE(b.pressed());
    engine.ui().pointer_up(0, {680, 370});
    EXPECT_EQ(target.clicks, 1);
}

TEST_F(Hud, EventTriggersRunTheirActionLists) {
    auto& target = engine.create_object("t").add_component<Counter>();
    GameObject& brake = widget("brake", 100, 100, 80, 80);
    auto& trig = brake.add_component<EventTrigger>();
    // Both lists call the same Click, so the count reads 1 after the press and 2 after the
    // release.
    trig.pointer_down.push_back({ref(&target.object()), "Counter", "Click", {}});
    trig.pointer_up.push_back({ref(&target.object()), "Counter", "Click", {}});
    engine.ui().pointer_down(0, {100, 100});
    EXPECT_EQ(target.clicks, 1);
    engine.ui().pointer_up(0, {300, 300});
    EXPECT_EQ(target.clicks, 2) << "release runs even away from the widget";
}

// The name becomes part of the generated test name, so it must be unique and hold only letters,
// digits and underscores.
struct SliderCase {
    const char* name;
    float min, max;
    bool whole;
    float set, expect;
};
class SliderValues : public ::testing::TestWithParam<SliderCase> {};
TEST_P(SliderValues, ClampAndRound) {
    Engine engine;
    auto& s = engine.create_object("s").add_component<Slider>();
    const auto& c = GetParam();
    s.set_min_value(c.min);
    s.set_max_value(c.max);
    s.set_whole_numbers(c.whole);
    // Set last, once the range and rounding are in place. With a range of 0 to 80, 100.8 ends at
    // 80; with whole numbers on, 50.4 becomes 50.
    s.set_value(c.set);
    EXPECT_FLOAT_EQ(s.value(), c.expect);
}
INSTANTIATE_TEST_SUITE_P(Slider, SliderValues,
                         ::testing::Values(SliderCase{"inside", 0, 100, true, 50.4f, 50}, SliderCase{"above", 0, 100, true, 100.8f, 100},
                                           SliderCase{"below_max_bar", 0, 80, true, 100.8f, 80},
                                           SliderCase{"fraction_kept", 0, 1, false, 0.25f, 0.25f},
                                           SliderCase{"negative", 0, 1, false, -3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFill, KeptWithinZeroAndOne) {
    Engine engine;
    auto& img = engine.create_object("i").add_component<Image>();
    // The first element spells out std::pair so that the list's type can be deduced; the bare
    // braces after it then convert to that type.
    for (auto [in, out] : {std::pair{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}}) {
        img.set_fill_amount(in);
        EXPECT_FLOAT_EQ(img.fill_amount(), out);
    }
}

TEST(TextLabel, PlainTextDropsRichTextTagsOnly) {
    Engine engine;
    auto& t = engine.create_object("t").add_component<Text>();
    // The last "<" has no closing ">", so it is ordinary text and must survive.
    t.text = "<b>Cash</b> <color=#ffcc00>499</color> a<b";
    EXPECT_EQ(t.plain_text(), "Cash 499 a<b");
    t.rich_text = false;
    EXPECT_EQ(t.plain_text(), t.text);
}

TEST(Audio, OneShotsOverlapAndPlayRestarts) {
    Engine engine;
    auto clip = std::make_shared<AudioClip>();
    clip->name = "click";
    clip->samples.assign(4410, 0.0f);  // 0.1 s
    // Registered under its name first, because set_clip_name below refers to the clip as "click".
    engine.audio().add_clip(clip);
    auto& src = engine.create_object("a").add_component<AudioSource>();
    src.play_one_shot(clip);
    src.play_one_shot(clip);
    EXPECT_EQ(engine.audio().voices().size(), 2u);
    EXPECT_FALSE(src.is_playing()) << "one-shots are not the source's own clip";
    src.set_clip_name("click");
    src.play();
    src.play();
    // Two one-shots plus a single voice for the source's own clip: the second play replaces the
    // voice started by the first.
    EXPECT_EQ(engine.audio().voices().size(), 3u) << "play restarts its own clip";
    EXPECT_TRUE(src.is_playing());
    // Ten frames add up to about 0.17 s, longer than the 0.1 s clip, so all three voices run out.
    for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60);
    EXPECT_TRUE(engine.audio().voices().empty());
    src.enabled();
    src.set_enabled(false);
    src.play();
    EXPECT_FALSE(src.is_playing()) << "a disabled source stays silent";
}

TEST(InputModel, KeysAxesAndButtons) {
    Engine engine;
    Input& in = engine.input();
    // The first key list pushes the axis towards -1 and the second towards +1, so "d" alone reads
    // 1.
    in.bind_axis("Horizontal", {"left", "a"}, {"right", "d"});
    in.bind_button("Jump", {"space"});
    in.set_key("d", true);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1.0f);
    EXPECT_TRUE(in.key_down("d"));
    in.set_axis("Horizontal", -0.5f);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), -0.5f) << "a held axis wins over the keys";
    in.set_axis("Horizontal", 0);
    in.set_key("space", true);
    EXPECT_TRUE(in.button_down("Jump"));
    // Finishing a frame clears the went-down flags but leaves the held state, so a press is
    // reported as new for one frame.
    engine.frame(1.0 / 60);
    EXPECT_FALSE(in.key_down("d"));
    EXPECT_TRUE(in.key("d"));
    EXPECT_TRUE(in.button("Jump"));
    EXPECT_FALSE(in.button_down("Jump"));
    in.set_key("d", false);
    // The release is visible as soon as set_key is called, without a frame in between.
    EXPECT_TRUE(in.key_up("d"));
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(in.axis("Unknown"), 0.0f);
}

// What game code polling in its update sees of a key, frame by frame, for presses of every
// length against the frames: "d" down, "u" up, "|" a frame. Each frame reads as three flags,
// held / went down / went up ("H--", "HD-", "--U", ...).
TEST(InputModel, APressShorterThanAFrameIsSeenOnce) {
    struct Case {
        const char* what;
        const char* events;
        std::vector<std::string> frames;
    };
    // In "du||" the release waits for the second frame, so the first still reads as held and
    // polling code cannot miss the tap. In "du|du||" the middle frame carries the first tap's
    // release and the second tap's press together, hence "HDU". Taps that fall within one frame
    // merge into a single press.
    const Case cases[] = {
        {"held across frames", "d||u|", {"HD-", "H--", "--U"}},
        {"tapped within one frame", "du||", {"HD-", "--U"}},
        {"tapped, then held again in the same frame", "dud||u|", {"HD-", "H--", "--U"}},
        {"tapped twice in one frame", "dudu||", {"HD-", "--U"}},
        {"tapped in two frames running", "du|du||", {"HD-", "HDU", "--U"}},
        {"held, let go and tapped in one frame", "d|udu||", {"HD-", "HDU", "--U"}},
        {"let go in the frame after its press", "d|u|", {"HD-", "--U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;  // outlives the engine, whose teardown still notes the probe's calls
        std::vector<std::string> seen;
        Engine engine;
        Probe& probe = add_probe(engine, journal, "Reader");
        // The hook writes into seen by reference, so seen is declared before the engine as well.
        probe.on_update_hook = [&](Probe& p) {
            const Input& in = p.engine().input();
            seen.push_back(std::string(in.key("escape") ? "H" : "-") + (in.key_down("escape") ? "D" : "-") + (in.key_up("escape") ? "U" : "-"));
        };
        // Runs one frame ahead of the script and discards its reading, so that the recorded frames
        // start with the script's own.
        engine.frame(1.0 / 60);
        seen.clear();
        // Events between two bars reach the input with no frame between them. A bar runs one long
        // frame of 0.2 s, which must still add exactly one reading to seen.
        for (const char* e = c.events; *e; ++e) {
            if (*e == '|')
                engine.frame(0.2);
            else
                engine.input().set_key("escape", *e == 'd');
        }
        EXPECT_EQ(seen, c.frames);
        // Every script's last key event is a release, so a key still held here would mean that a
        // delayed release was lost.
        EXPECT_FALSE(engine.input().key("escape")) << "nothing is left held";
    }
}
