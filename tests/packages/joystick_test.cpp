// The on-screen joystick: axes from a drag, limited to a circle, back to 0 on release.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"
#include "packages/onfoot/joystick.hpp"
#include "packages/onfoot/onfoot_types.hpp"

using namespace kerb;

namespace {
// Drives an on-screen joystick through the engine's pointer calls and checks its axes, its held
// state and the place of its knob. The fixture builds a 240 by 240 pad centred on one canvas
// point, with a range of 100, so a drag of 50 units reads as 0.5. No test runs a frame: each reads
// the stick straight after a pointer call or a switch of its active state, so the stick must react
// inside that call.
constexpr Vec2 kCentre{200, 200};
// Being non-zero, it tells a knob sent back to its own rest from one merely set to {0, 0}.
constexpr Vec2 kKnobRest{3, -4};  // the scene may lay the knob out off-centre

struct Pad : ::testing::Test {
    Engine engine;
    Joystick* stick = nullptr;
    UIRect* knob = nullptr;

    void SetUp() override {
        register_onfoot_types(engine.registry());
        GameObject& canvas = engine.create_object("Canvas");
        canvas.add_component<Canvas>();
        GameObject& pad = engine.create_object("Joystick", &canvas);
        auto& r = pad.add_component<UIRect>();
        // With both anchors in the parent's corner, kCentre serves as the pad's position and as
        // the pointer position of its middle.
        r.anchor_min = r.anchor_max = {0, 0};
        r.anchored_position = kCentre;
        r.size_delta = {240, 240};
        pad.add_component<Image>();
        GameObject& k = engine.create_object("Knob", &pad);
        knob = &k.add_component<UIRect>();
        // Set before the joystick is added, so the rest position is in place whenever the joystick
        // reads it.
        knob->anchored_position = kKnobRest;
        knob->size_delta = {60, 60};
        k.add_component<Image>();
        stick = &pad.add_component<Joystick>();
        stick->movement_range = 100;
        stick->knob = ref(&k);
    }
    Vec2 knob_offset() const { return knob->anchored_position - kKnobRest; }
};

// Expected axes are the drag divided by the range of 100, shortened to length 1 when longer. {-30,
// -40} has length 50 and gives (-0.3, -0.4); {100, 100} has length 141 and gives about (0.71,
// 0.71), not (1, 1).
struct DragCase {
    const char* name;
    Vec2 drag_to;  // offset from the centre
    Vec2 axes;
};
class Drag : public Pad, public ::testing::WithParamInterface<DragCase> {};
}  // namespace

TEST_P(Drag, AxesAreTheKnobOffsetOverTheRangeWithinACircle) {
    const DragCase& c = GetParam();
    engine.ui().pointer_down(0, kCentre);
    EXPECT_TRUE(stick->held());
    EXPECT_FLOAT_EQ(stick->horizontal(), 0);
    // A stop at 30% of the way: the result must come from the last pointer position, not from a
    // sum of moves.
    engine.ui().pointer_move(0, kCentre + Vec2(c.drag_to.x * 0.3f, c.drag_to.y * 0.3f));
    engine.ui().pointer_move(0, kCentre + c.drag_to);
    EXPECT_NEAR(stick->horizontal(), c.axes.x, 1e-5);
    EXPECT_NEAR(stick->vertical(), c.axes.y, 1e-5);
    EXPECT_LE(glm::length(stick->axes()), 1.0f + 1e-6f);
    EXPECT_NEAR(knob_offset().x, c.axes.x * 100, 1e-3);
    EXPECT_NEAR(knob_offset().y, c.axes.y * 100, 1e-3);

    engine.ui().pointer_up(0, kCentre + c.drag_to);
    EXPECT_FALSE(stick->held());
    // Exact comparison, unlike the drag above: a released stick must leave no remainder.
    EXPECT_EQ(stick->horizontal(), 0);
    EXPECT_EQ(stick->vertical(), 0);
    EXPECT_EQ(knob->anchored_position, kKnobRest) << "the knob goes back to rest";
}

INSTANTIATE_TEST_SUITE_P(Offsets, Drag,
                         ::testing::Values(DragCase{"HalfRight", {50, 0}, {0.5f, 0}},
                                           DragCase{"FullUp", {0, 100}, {0, 1}},
                                           DragCase{"DownLeftInside", {-30, -40}, {-0.3f, -0.4f}},
                                           DragCase{"FarRightClamped", {400, 0}, {1, 0}},
                                           DragCase{"DiagonalOnTheCircle", {100, 100}, {std::sqrt(0.5f), std::sqrt(0.5f)}},
                                           // Dragged past the widget's own edge it still follows the pointer's direction.
                                           DragCase{"SteepBeyond", {-60, 800}, {-0.6f / std::sqrt(0.36f + 64.0f), 8.0f / std::sqrt(0.36f + 64.0f)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pad, ThePressPointItselfCounts) {
    // No move follows, so the axes are measured from the pad's centre and not from where the
    // finger landed.
    engine.ui().pointer_down(0, kCentre + Vec2(-100, 0));
    EXPECT_FLOAT_EQ(stick->horizontal(), -1);
    EXPECT_FLOAT_EQ(stick->vertical(), 0);
}

TEST_F(Pad, ASecondTouchIsIgnoredUntilTheFirstLetsGo) {
    engine.ui().pointer_down(0, kCentre + Vec2(50, 0));
    engine.ui().pointer_down(1, kCentre + Vec2(0, -50));
    engine.ui().pointer_move(1, kCentre + Vec2(0, -90));
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.5f);
    EXPECT_FLOAT_EQ(stick->vertical(), 0);
    engine.ui().pointer_up(1, kCentre);
    EXPECT_TRUE(stick->held()) << "the other touch's release does not let go";
    engine.ui().pointer_up(0, kCentre);
    EXPECT_FALSE(stick->held());
    engine.ui().pointer_down(1, kCentre + Vec2(0, -50));
    EXPECT_FLOAT_EQ(stick->vertical(), -0.5f) << "free for a new touch";
}

TEST_F(Pad, HidingItWhileHeldLetsGo) {
    engine.ui().pointer_down(0, kCentre + Vec2(0, 80));
    ASSERT_FLOAT_EQ(stick->vertical(), 0.8f);
    // Letting go happens within set_active, so the axes are already 0 on the next line.
    stick->object().set_active(false);
    EXPECT_EQ(stick->vertical(), 0);
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(knob->anchored_position, kKnobRest);
    stick->object().set_active(true);
    engine.ui().pointer_up(0, kCentre);  // the old press ends while shown again
    EXPECT_EQ(stick->vertical(), 0);
}

TEST_F(Pad, PressesElsewhereLeaveItAlone) {
    // The pad covers 80 to 320 on both axes. A pointer that went down outside it cannot take the
    // stick by sliding in.
    engine.ui().pointer_down(0, {900, 600});
    engine.ui().pointer_move(0, kCentre + Vec2(50, 0));
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(stick->horizontal(), 0);
}

TEST_F(Pad, RegisteredFields) {
    const TypeInfo* t = engine.registry().find("Joystick");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->field("movementRange"), nullptr);
    EXPECT_NE(t->field("knob"), nullptr);
}
