// Value animation: the scrambled text reveal and the slider run to its maximum.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/engine.hpp"
#include "packages/tween/text_reveal.hpp"
#include "packages/tween/tween_types.hpp"
#include "packages/tween/tweener.hpp"

using namespace kerb;

namespace {
// Steps the engine in frames of 0.125 s and reads a label and a slider while tweens write to them.
// Each tween is started with an owner and a duration and gives back a handle; the tests end it by
// time, by the handle, by hiding the owner, by a newer tween on the same label or by destroying
// the label. The scrambling itself is checked apart, without an engine, by calling
// scrambled_reveal with chosen progress values.
constexpr double kStep = 0.125;  // binary-exact, so half-way falls on a frame

// An empty string passes too, so check the length first. The cast matters because isdigit is
// undefined for negative char values.
bool all_digits(const std::string& s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

class Owner : public Behaviour {
public:
    Slider* bar = nullptr;
    double wait = 0;
    // -1 lies outside the bar's run, so it shows that the read has not happened yet.
    float read_after_wait = -1;
    // A screen's timed panel switch: start the bar, wait as long, read the bar.
    Task WaitForLoading() {
        tween_slider_to_max(*bar, wait, *this);
        // Tween and wait have the same length, so the bar must be full by the time this resumes.
        co_await wait_seconds(wait);
        read_after_wait = bar->value();
        // Comes after the read on purpose: hiding the owner finishes its tweens, which would fill
        // the bar and hide a read that came too early.
        object().set_active(false);
    }
};

struct Tweens : ::testing::Test {
    Engine engine;
    Owner* owner = nullptr;
    Text* label = nullptr;
    Slider* bar = nullptr;
    void SetUp() override {
        register_tween_types(engine.registry());
        owner = &engine.create_object("Screen").add_component<Owner>();
        GameObject& ui = engine.create_object("Canvas");
        ui.add_component<Canvas>();
        label = &engine.create_object("RewardText", &ui).add_component<Text>();
        // A known starting text, so a test can tell whether a tween has written yet.
        label->text = "old";
        bar = &engine.create_object("loadingbar", &ui).add_component<Slider>();
        bar->set_max_value(100);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kStep);
    }
};
}  // namespace

// One call of scrambled_reveal and the mask its result must fit. Progress runs from 0 to 1, and
// values outside are treated as the nearer end.
struct RevealCase {
    const char* name;
    const char* target;
    double progress;
    bool rich;
    const char* shown;  // '*' where a random digit stands
};
class Reveal : public ::testing::TestWithParam<RevealCase> {};

TEST_P(Reveal, ShowsTheRevealedPrefixAndDigitsForTheRest) {
    const RevealCase& c = GetParam();
    // The fixed seed makes runs repeatable; the checks accept any digit, so they do not depend on
    // the seed.
    Random random(7);
    const std::string out = scrambled_reveal(c.target, c.progress, c.rich, random);
    const std::string want = c.shown;
    // Stops here on a length mismatch, since the loop indexes both strings by the same byte
    // position.
    ASSERT_EQ(out.size(), want.size()) << out;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == '*')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[i]))) << out << " at " << i;
        else
            EXPECT_EQ(out[i], want[i]) << out << " at " << i;
    }
}

// The revealed count is rounded down: 0.99 of 4 characters is 3.96, so 3 show. Known tags are
// copied and left out of the count, so half of the tagged 12 and 34 is the 12. Characters are
// counted, not bytes: a third of the accented word is one letter of two bytes, and its last letter
// becomes a single digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reveal,
    ::testing::Values(RevealCase{"Start", " 450", 0.0, true, "****"},
                      RevealCase{"HalfWay", " 450", 0.5, true, " 4**"},
                      RevealCase{"JustBeforeTheEnd", " 450", 0.99, true, " 45*"},
                      RevealCase{"End", " 450", 1.0, true, " 450"},
                      RevealCase{"PastTheEnd", "ab", 3.0, true, "ab"},
                      RevealCase{"BeforeTheStart", "ab", -1.0, true, "**"},
                      RevealCase{"TagsKeptWholeAndNotCounted", "<b>12</b><color=#ff0000>34</color>", 0.5, true,
                                 "<b>12</b><color=#ff0000>**</color>"},
                      RevealCase{"TagsScrambledWithoutRichText", "<b>1", 0.25, false, "<***"},
                      RevealCase{"UnknownTagIsText", "<q>x", 0.5, true, "<q**"},
                      RevealCase{"AccentedLetterIsOneCharacter", "\xC3\xA9t\xC3\xA9", 1.0 / 3.0, true, "\xC3\xA9**"},
                      RevealCase{"Empty", "", 0.5, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tweens, TextIsRevealedOverTheDurationOnGameTime) {
    const TweenHandle h = tween_text(*label, " 450", 2.5, true, *owner);
    EXPECT_TRUE(h.running());
    EXPECT_EQ(label->text, "old") << "unchanged until game time passes";
    frames(10);  // 1.25 s: half-way
    ASSERT_EQ(label->text.size(), 4u);
    EXPECT_EQ(label->text.substr(0, 2), " 4");
    EXPECT_TRUE(all_digits(label->text.substr(2)));
    // 19 frames are 2.375 s, one frame short of the end.
    frames(9);
    EXPECT_NE(label->text, " 450") << "not done before its time";
    frames(1);  // 2.5 s
    EXPECT_EQ(label->text, " 450");
    EXPECT_FALSE(h.running());
    label->text = "written later";
    frames(3);
    EXPECT_EQ(label->text, "written later") << "an ended tween writes no more";
}

TEST_F(Tweens, RichTextTagsStayIntactThroughout) {
    tween_text(*label, "<color=#00ff00>$ 1200</color>", 1.0, true, *owner);
    for (int i = 0; i < 8; ++i) {
        frames(1);
        // rfind with position 0 can match only at the start, so this is a starts-with check.
        ASSERT_EQ(label->text.rfind("<color=#00ff00>", 0), 0u) << label->text;
        ASSERT_TRUE(label->text.ends_with("</color>")) << label->text;
        // "$ 1200" is 6 characters, and scrambling swaps each for one digit, so the visible length
        // holds steady.
        EXPECT_EQ(label->plain_text().size(), 6u) << label->text;
    }
    EXPECT_EQ(label->text, "<color=#00ff00>$ 1200</color>");
}

TEST_F(Tweens, StoppedClockFreezesTextAndSlider) {
    tween_text(*label, "123456", 1.0, false, *owner);
    tween_slider_to_max(*bar, 1.0, *owner);
    frames(4);  // half-way
    const std::string text = label->text;
    const float value = bar->value();
    engine.clock().set_time_scale(0);
    // 2.5 s of frames, longer than the whole tween, so anything running on frame time would have
    // finished.
    frames(20);
    EXPECT_EQ(label->text, text) << "not even the digits change";
    EXPECT_EQ(bar->value(), value);
    engine.clock().set_time_scale(1);
    frames(4);
    EXPECT_EQ(label->text, "123456");
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(Tweens, NothingMovesWhenStartedOnAStoppedClock) {
    engine.clock().set_time_scale(0);
    tween_text(*label, "99", 0.5, true, *owner);
    bar->set_value(10);
    tween_slider_to_max(*bar, 0.5, *owner);
    frames(10);
    // Not even the fully scrambled first state is written until game time moves.
    EXPECT_EQ(label->text, "old");
    EXPECT_EQ(bar->value(), 10);
}

TEST_F(Tweens, SliderRunsUpInWholeValuesAndEndsAtItsMaximum) {
    bar->set_max_value(100.5f);  // a fractional maximum is still reached exactly
    bar->set_value(20);
    tween_slider_to_max(*bar, 2.0, *owner);
    float last = bar->value();
    for (int i = 0; i < 15; ++i) {
        frames(1);
        const float v = bar->value();
        EXPECT_EQ(v, std::round(v)) << "frame " << i;
        EXPECT_GE(v, last);
        last = v;
    }
    // 15 of 16 frames cover 15/16 of the 80.5 to go, about 95.47. Rounding to a whole value shifts
    // that by at most 0.5.
    EXPECT_NEAR(last, 20 + 80.5f * 15 / 16, 0.5f);
    frames(1);
    EXPECT_EQ(bar->value(), 100.5f);
}

TEST_F(Tweens, ASequenceWaitingAsLongReadsTheEndValue) {
    bar->set_value(37);
    owner->bar = bar;
    owner->wait = 0.75;
    owner->start_coroutine(owner->WaitForLoading());
    // The wait lasts 6 frames; the others leave room for the sequence to finish.
    frames(10);
    EXPECT_EQ(owner->read_after_wait, 100) << "the bar is full when the wait ends";
    EXPECT_FALSE(owner->object().active_self());
}

TEST_F(Tweens, HidingTheOwnerFinishesItsTweens) {
    tween_text(*label, "done", 2.0, true, *owner);
    tween_slider_to_max(*bar, 2.0, *owner);
    frames(2);
    owner->object().set_active(false);
    // No frame runs after the hiding, so both end values are set within set_active.
    EXPECT_EQ(label->text, "done");
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(Tweens, AnInactiveOwnerOrNoDurationSetsTheEndAtOnce) {
    // The end value is written during the call, and the returned handle is already finished.
    EXPECT_FALSE(tween_text(*label, "now", 0, true, *owner).running());
    EXPECT_EQ(label->text, "now");
    owner->object().set_active(false);
    EXPECT_FALSE(tween_text(*label, "later", 1, true, *owner).running());
    EXPECT_EQ(label->text, "later");
    EXPECT_FALSE(tween_slider_to_max(*bar, 1, *owner).running());
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(Tweens, ANewTweenOfTheSameLabelReplacesTheOld) {
    const TweenHandle first = tween_text(*label, "first", 1.0, true, *owner);
    frames(2);
    const TweenHandle second = tween_text(*label, "second", 1.0, true, *owner);
    EXPECT_FALSE(first.running());
    // 8 frames are the second tween's full second, counted from its own start and not from the
    // first one's.
    frames(8);
    EXPECT_EQ(label->text, "second");
    EXPECT_FALSE(second.running());
}

TEST_F(Tweens, HandlesCompleteAndKill) {
    const TweenHandle text = tween_text(*label, "end", 1.0, true, *owner);
    bar->set_value(0);
    const TweenHandle slide = tween_slider_to_max(*bar, 1.0, *owner);
    frames(4);
    const float held = bar->value();
    // kill() leaves the value where it stands, while complete() jumps to the end value at once.
    slide.kill();
    text.complete();
    EXPECT_EQ(label->text, "end");
    frames(8);
    EXPECT_EQ(bar->value(), held) << "a killed tween stays where it was";
    EXPECT_FALSE(text.running());
    EXPECT_FALSE(slide.running());
}

TEST_F(Tweens, ADestroyedLabelEndsItsTween) {
    const TweenHandle h = tween_text(*label, "gone", 1.0, true, *owner);
    engine.destroy(label->object());
    // Only 0.25 s of the 1 s has passed, so the handle ends because the label is gone, not because
    // time ran out.
    frames(2);
    EXPECT_FALSE(h.running());
}
