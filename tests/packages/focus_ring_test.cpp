// The focus ring: hidden until a direction is pressed, then around the screen's first choice
// (a preferred button, else the first in reading order); each way to the nearest button that way, straight on before off to the side; kept to
// a dialog's buttons while the dialog covers the screen; and a press at the frame's centre (what
// the confirm keys do) pressing the focused button.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "packages/install.hpp"
#include "packages/ui_kit/focus_ring.hpp"
#include "packages/ui_kit/widgets.hpp"

using namespace kerb;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Records which button was clicked.
class Clicks : public Behaviour {
public:
    std::vector<std::string> seen;
    void Hit(std::string name) { seen.push_back(std::move(name)); }
};

struct FocusRingTest : ::testing::Test {
    std::unique_ptr<Engine> engine;
    Clicks* clicks = nullptr;
    FocusRing* ring = nullptr;
    GameObject* dialog = nullptr;

    void SetUp() override { build(); }

    // A fresh engine with the screen: a cross of buttons round the middle and one up and to the
    // right, a dialog (hidden) over everything, and the ring.
    void build() {
        engine = std::make_unique<Engine>();
        Engine& e = *engine;
        install_packages(e);
        e.registry().add<Clicks, Behaviour>("Clicks").op("Hit", &Clicks::Hit);
        e.register_scene("Menu", [](Engine&, Scene&, std::string&) { return true; });
        e.set_build_scenes({"Menu"});
        ASSERT_TRUE(e.load_scene_now("Menu"));
        GameObject& screen = e.create_object("Screen");
        screen.add_component<Canvas>();
        clicks = &screen.add_component<Clicks>();
        struct Place {
            const char* name;
            Vec2 at;
        };
        for (const Place p : {Place{"Middle", {0, 0}}, Place{"Left", {-400, 0}}, Place{"Right", {400, 0}}, Place{"Up", {0, 200}},
                              Place{"Down", {0, -200}}, Place{"UpRight", {300, 220}}})
            button(screen, p.name, p.at);
        // The dialog's dim takes every press meant for the screen below.
        GameObject& layer = e.create_object("Layer");
        layer.add_component<Canvas>().sort_order = 10;
        dialog = &make_panel(e, layer, "Dialog", WidgetPlace::fill(), {0, 0, 0, 0.7f});
        button(*dialog, "Ok", {0, -100});
        button(*dialog, "Cancel", {300, -100});
        dialog->set_active(false);

        GameObject& o = e.create_object("Ring");
        o.add_component<Canvas>().sort_order = 100;
        ring = &o.add_component<FocusRing>();
        ring->preferred = {"Missing", "Middle"};
        e.frame(kFrame);
    }
    void button(GameObject& parent, const std::string& name, Vec2 at) {
        make_button(*engine, parent, name, WidgetPlace::at({0.5f, 0.5f}, {200, 80}, at), name, {0.2f, 0.3f, 0.4f, 1}, clicks->object(),
                    "Clicks", "Hit", Value(name));
    }
    void tap(const std::string& key) {
        engine->input().set_key(key, true);
        engine->frame(kFrame);
        engine->input().set_key(key, false);
        engine->frame(kFrame);
    }
    std::string focused() const {
        const GameObject* f = ring->focused();
        return f ? f->name() : "";
    }
    GameObject* frame() const { return engine->find(FocusRing::kFrameName); }
    // What the desktop's confirm keys do with "Focus" first in their list: a press and release
    // at the centre of the frame.
    void confirm() {
        const Vec2 at = frame()->get_component<UIRect>()->canvas_rect().center();
        engine->ui().pointer_down(7, at);
        engine->frame(kFrame);
        engine->ui().pointer_up(7, at);
        engine->frame(kFrame);
    }
};

TEST_F(FocusRingTest, NoFrameUntilADirectionThenAroundThePreferredButton) {
    EXPECT_EQ(focused(), "");
    EXPECT_EQ(frame(), nullptr);
    tap("left");
    // The first press shows where the focus is; it does not move it yet.
    EXPECT_EQ(focused(), "Middle");
    ASSERT_NE(frame(), nullptr);
    const Rect around = frame()->get_component<UIRect>()->canvas_rect();
    const Rect button = engine->find("Middle")->get_component<UIRect>()->canvas_rect();
    EXPECT_FLOAT_EQ(around.x, button.x - ring->margin);
    EXPECT_FLOAT_EQ(around.y, button.y - ring->margin);
    EXPECT_FLOAT_EQ(around.width, button.width + 2 * ring->margin);
    EXPECT_FLOAT_EQ(around.height, button.height + 2 * ring->margin);
}

TEST_F(FocusRingTest, WithoutAPreferredButtonTheFirstInReadingOrderTakesTheFocus) {
    ring->preferred.clear();
    tap("down");
    EXPECT_EQ(focused(), "UpRight");  // the highest
    dialog->set_active(true);
    engine->frame(kFrame);
    EXPECT_EQ(focused(), "Ok");  // of a row, the leftmost
}

TEST_F(FocusRingTest, EachWayGoesToTheNearestButtonThatWayStraightOnFirst) {
    struct Case {
        std::vector<const char*> keys;
        const char* ends_on;
    };
    const Case cases[] = {
        {{"right"}, "Right"},
        {{"left"}, "Left"},
        {{"up"}, "Up"},  // straight on, though the one up and to the right is hardly further
        {{"down"}, "Down"},
        {{"pad_dpright", "pad_dpup"}, "UpRight"},  // from the right, that one is nearly straight up
        {{"pad_dpdown", "pad_dpleft"}, "Left"},
        {{"right", "right"}, "Right"},  // nothing further that way: it stays
        {{"up", "down", "down"}, "Down"},  // back through the middle
    };
    for (const Case& c : cases) {
        std::string path;
        for (const char* k : c.keys) path += std::string(k) + " ";
        SCOPED_TRACE(path);
        build();
        tap("up");
        ASSERT_EQ(focused(), "Middle");
        for (const char* k : c.keys) tap(k);
        EXPECT_EQ(focused(), c.ends_on);
    }
}

TEST_F(FocusRingTest, PressingTheFrameCentrePressesTheFocusedButton) {
    tap("down");
    tap("down");
    ASSERT_EQ(focused(), "Down");
    confirm();
    EXPECT_EQ(clicks->seen, std::vector<std::string>{"Down"});
}

TEST_F(FocusRingTest, ADialogOnTopKeepsTheFocusAmongItsButtonsAndGivesItBackWhenItCloses) {
    tap("right");
    tap("right");
    ASSERT_EQ(focused(), "Right");
    dialog->set_active(true);
    engine->frame(kFrame);
    // The screen under the focus changed: the dialog's first button in reading order takes it.
    EXPECT_EQ(focused(), "Ok");
    for (const char* k : {"left", "up", "up", "down", "down"}) tap(k);
    EXPECT_EQ(focused(), "Ok");
    tap("right");
    EXPECT_EQ(focused(), "Cancel");
    confirm();
    EXPECT_EQ(clicks->seen, std::vector<std::string>{"Cancel"});
    dialog->set_active(false);
    engine->frame(kFrame);
    EXPECT_EQ(focused(), "Middle");
}

TEST_F(FocusRingTest, ButtonsThatCannotBePressedCannotTakeTheFocus) {
    engine->find("Right")->get_component<Button>()->interactable = false;
    engine->find("Left")->set_active(false);
    tap("right");
    tap("right");
    EXPECT_EQ(focused(), "UpRight");
    // With every button gone (a loading overlay without any), the frame goes too.
    for (const char* name : {"Middle", "Up", "Down", "UpRight"}) engine->find(name)->set_active(false);
    engine->frame(kFrame);
    EXPECT_EQ(focused(), "");
    EXPECT_EQ(frame(), nullptr);
}

}  // namespace
