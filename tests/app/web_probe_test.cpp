// What the browser host reads of the game for its page and makes of the browser's input: a UI
// object's place in CSS pixels, preferences as text, the frame function's timings, the log
// lines a player is shown, and the accelerometer from motion events.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/web/probe.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"

using namespace kerb;

namespace {

// A phone held in landscape: 915 x 412 CSS pixels, drawn at a device pixel ratio of 2.625.
constexpr Vec2 kPhoneCss{915, 412};
constexpr float kPixelRatio = 2.625f;

// Nests a button in a panel in a canvas, with every anchor and pivot at the bottom-left corner so
// that expected values can be worked by hand: the button spans 100 to 300 units across and 50 to
// 150 units up.
class WidgetRect : public ::testing::Test {
protected:
    void SetUp() override {
        // The UI is sized in device pixels, about 2402 x 1081.5, while the tests pass the CSS size
        // to widget_css_rect. A result left in device pixels would be 2.625 times too large.
        engine.ui().set_screen_size(kPhoneCss * kPixelRatio);
        GameObject& canvas = engine.create_object("Canvas");
        canvas.add_component<Canvas>();
        panel = &engine.create_object("Panel", &canvas);
        UIRect& pr = panel->add_component<UIRect>();
        pr.anchor_min = pr.anchor_max = pr.pivot = {0, 0};
        pr.size_delta = {400, 400};
        button = &engine.create_object("Button", panel);
        UIRect& r = button->add_component<UIRect>();
        r.anchor_min = r.anchor_max = r.pivot = {0, 0};
        r.anchored_position = {100, 50};
        r.size_delta = {200, 100};
        // Has no UIRect, which makes it an existing, active object that still has no rect to give.
        engine.create_object("Plain", &canvas);
    }
    Engine engine;
    GameObject* panel = nullptr;
    GameObject* button = nullptr;
};

// With 412/720 = 0.572 px to the unit, the button is expected at x 57.2, y 326.2, 114.4 wide and
// 57.2 high. The y is flipped: UI units count up from the bottom, CSS pixels down from the top.
TEST_F(WidgetRect, IsInCssPixelsFromTheTopLeftWhateverThePixelRatio) {
    // The canvas keeps 720 units of height on any landscape screen: one unit is 412/720 px.
    const float unit = kPhoneCss.y / 720.0f;
    const auto r = widget_css_rect(engine, "/Canvas/Panel/Button", kPhoneCss);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->x, 100 * unit, 1e-3);
    EXPECT_NEAR(r->y, kPhoneCss.y - 150 * unit, 1e-3);  // its top edge is 150 units up
    EXPECT_NEAR(r->width, 200 * unit, 1e-3);
    EXPECT_NEAR(r->height, 100 * unit, 1e-3);
}

// A quarter turn about z makes the 200 x 100 button show as 100 x 200, so width and height trade
// places. The position is not compared, as the turn about the panel's corner moves it too.
TEST_F(WidgetRect, OfATurnedParentIsTheBoundingBoxOfWhereItShows) {
    const auto before = widget_css_rect(engine, "/Canvas/Panel/Button", kPhoneCss);
    panel->transform().set_local_euler_angles({0, 0, 90});
    const auto after = widget_css_rect(engine, "/Canvas/Panel/Button", kPhoneCss);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->width, before->height, 1e-3);
    EXPECT_NEAR(after->height, before->width, 1e-3);
}

TEST_F(WidgetRect, IsNothingForWhatIsNotAVisibleWidget) {
    EXPECT_FALSE(widget_css_rect(engine, "/Canvas/Panel/Nothing", kPhoneCss)) << "no such object";
    EXPECT_FALSE(widget_css_rect(engine, "", kPhoneCss)) << "no path";
    EXPECT_FALSE(widget_css_rect(engine, "/Canvas/Plain", kPhoneCss)) << "not a widget";
    // Hidden last: with the panel hidden from the start, the lookup of "/Canvas/Panel/Nothing"
    // could come back empty for the wrong reason.
    panel->set_active(false);
    EXPECT_FALSE(widget_css_rect(engine, "/Canvas/Panel/Button", kPhoneCss)) << "its parent is hidden";
}

TEST(PrefText, GivesEachTypeAsTextAndNothingForAbsentKeys) {
    Log log;
    Prefs prefs(log);
    prefs.set_int("TotalEarning", -300);
    // 0.1f is not exactly 0.1; widened to double it prints as 0.10000000149. The expected "0.1"
    // asks for the short text that a float needs.
    prefs.set_float("Volume", 0.1f);
    prefs.set_string("Name", "Bus 7");
    prefs.set_string("Empty", "");
    // The optional keeps a stored empty string ("Empty") apart from a key that was never set
    // ("Missing").
    struct Case {
        const char* key;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"TotalEarning", "-300"}, {"Volume", "0.1"}, {"Name", "Bus 7"}, {"Empty", ""}, {"Missing", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pref_text(prefs, c.key), c.text) << c.key;
}

TEST(FrameStats, SummarisesTheFramesSinceTheLastRead) {
    FrameStats stats;
    // Falling order matters: the 19th sample added is 2 ms, so a percentile taken without ordering
    // the samples would fail. The mean is 210 / 20 = 10.5.
    for (int ms = 20; ms >= 1; --ms) stats.add(ms);  // in no particular order
    const FrameStats::Summary s = stats.take();
    EXPECT_EQ(s.count, 20u);
    EXPECT_DOUBLE_EQ(s.mean_ms, 10.5);
    EXPECT_DOUBLE_EQ(s.p95_ms, 19);  // 19 of the 20 frames took 19 ms or less
    // The first take() emptied the statistics. With no frames the summary must be zeros, not the
    // result of a division by zero.
    const FrameStats::Summary none = stats.take();
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.p95_ms, 0);
    stats.add(4);
    EXPECT_DOUBLE_EQ(stats.take().p95_ms, 4);
}

// An empty answer means the line is not for the player. Just the text of the line is passed in, so
// the choice rests on its wording, and rewording such a log message has to keep this table true.
TEST(PageMessages, ShowTheProblemsAPlayerMustHearOfAndNothingElse) {
    struct Case {
        const char* line;
        bool shown;
    };
    const Case cases[] = {
        {"Scene 'Level9' could not be loaded: scenes/Level9.json: /objects/3: unknown type Bus", true},
        {"Scene 'Nowhere' couldn't be loaded because it is not in the build's scene list", true},
        {"Settings could not be saved: No space left on device", true},
        {"Saved settings could not be read; starting from defaults", true},
        {"The save file /save/prefs.dat is in use by another game; settings will not be saved this session", true},
        {"Loading scene Level1", false},
        {"Trying to Invoke method: Bus.Honk couldn't be called.", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string text = page_message_for(c.line);
        EXPECT_EQ(!text.empty(), c.shown) << c.line;
        if (c.shown) {
            EXPECT_NE(text.find(c.line), std::string::npos) << "the page keeps the game's own words: " << text;
        }
    }
}

// A device at rest reports the push that holds it up, +g on the axis pointing up. The reading is
// the opposite, gravity's own direction, in units of g and along the screen's axes.
TEST(MotionReading, TurnsTheDevicesAxesIntoTheScreensAndThePushIntoGravity) {
    constexpr float g = 9.80665f;
    const float r30 = std::sqrt(3.0f) / 2;
    struct Case {
        const char* posture;
        Vec3 device;  // accelerationIncludingGravity, m/s^2
        float angle;  // screen.orientation.angle
        Vec3 reading;
    };
    // At angle 90 the screen's x comes from the device's y, and its y from the device's negated x:
    // (0.866 g, 0.5 g) gives (0.5, -0.866). At 270 both signs flip, so the mirrored input gives
    // the same reading.
    const Case cases[] = {
        {"upright in portrait", {0, g, 0}, 0, {0, -1, 0}},
        {"flat on its back", {0, 0, g}, 0, {0, 0, -1}},
        {"upright in landscape, turned anticlockwise", {g, 0, 0}, 90, {0, -1, 0}},
        {"upright in landscape, turned clockwise", {-g, 0, 0}, 270, {0, -1, 0}},
        {"upright, upside down", {0, -g, 0}, 180, {0, -1, 0}},
        // Steering right by 30 degrees in landscape: the same reading the tilt keys give.
        {"landscape, turned 30 degrees to the right", {r30 * g, 0.5f * g, 0}, 90, {0.5f, -r30, 0}},
        {"landscape the other way, turned 30 degrees to the right", {-r30 * g, -0.5f * g, 0}, 270, {0.5f, -r30, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 v = motion_reading(c.device, c.angle);
        EXPECT_NEAR(v.x, c.reading.x, 1e-4) << c.posture;
        EXPECT_NEAR(v.y, c.reading.y, 1e-4) << c.posture;
        EXPECT_NEAR(v.z, c.reading.z, 1e-4) << c.posture;
    }
}

}  // namespace
