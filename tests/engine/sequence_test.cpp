// Timed sequences and delayed calls: when they resume, and what ends them.
#include <gtest/gtest.h>

#include "probe.hpp"
#include "../support/frame.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// Each sequence writes a mark as it passes a step. A test tells a stopped sequence from a finished
// one by whether the mark after the wait is there.
class Sequencer : public Behaviour {
public:
    std::vector<std::string> marks;
    int ticks = 0;

    Task GameWait(double s) {
        marks.push_back("begin");
        co_await wait_seconds(s);
        marks.push_back("game");
    }
    Task RealWait(double s) {
        marks.push_back("begin");
        co_await wait_real_seconds(s);
        marks.push_back("real");
    }
    // Waits before each mark, so n marks take n frames and none is written at the start.
    Task Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await next_frame();
            marks.push_back("frame");
        }
    }
    // Keeps the pointer and reads through it at each check, so the caller can flip the flag while
    // the sequence waits. The flag must outlive the wait.
    Task Until(const bool* flag) {
        co_await wait_until([flag] { return *flag; });
        marks.push_back("until");
    }
    Task HideSelfThenContinue() {
        object().set_active(false);
        marks.push_back("after-hide");  // the running step finishes
        co_await next_frame();
        marks.push_back("resumed");  // never
    }
    // Called by its registered name through invoke, not directly.
    void Tick() { ++ticks; }
};

struct SequenceFixture : ::testing::Test {
    Engine engine;
    // Owned by the engine through its object. It dangles once that object is destroyed, so tests
    // must not read it after that.
    Sequencer* seq = nullptr;
    void SetUp() override {
        // The delayed calls look up "Tick" by this name, and the type name appears in the message
        // for an unknown operation.
        engine.registry().add<Sequencer, Behaviour>("Sequencer").op("Tick", &Sequencer::Tick);
        seq = &engine.create_object("s").add_component<Sequencer>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
    // Frames until the sequence writes `mark`, or -1 within the limit.
    int frames_until(const std::string& mark, int limit = 1000) {
        // Runs a frame before looking, so 1 means the mark came in the very next frame. Marks left
        // from an earlier sequence would also give 1, which is why tests clear them between runs.
        for (int i = 1; i <= limit; ++i) {
            engine.frame(kFrame);
            if (std::find(seq->marks.begin(), seq->marks.end(), mark) != seq->marks.end()) return i;
        }
        return -1;
    }
};
}  // namespace

TEST_F(SequenceFixture, RunsAtOnceToItsFirstWait) {
    seq->start_coroutine(seq->GameWait(1.0));
    EXPECT_EQ(seq->marks, std::vector<std::string>{"begin"});
}

TEST_F(SequenceFixture, GameSecondsFollowTheTimeScale) {
    seq->start_coroutine(seq->GameWait(1.0));
    // One second takes 60 frames of kFrame. At a time scale of 0.5 each frame adds half as much
    // game time, so the same wait takes 120.
    EXPECT_EQ(frames_until("game"), 60);
    seq->marks.clear();
    engine.clock().set_time_scale(0.5);
    seq->start_coroutine(seq->GameWait(1.0));
    EXPECT_EQ(frames_until("game"), 120);
    seq->marks.clear();
    engine.clock().set_time_scale(0);
    seq->start_coroutine(seq->GameWait(0.1));
    // At normal speed 0.1 s would pass in 6 frames, so 300 frames without the mark show that the
    // wait is held, not slow.
    EXPECT_EQ(frames_until("game", 300), -1) << "a stopped clock holds game-time waits";
}

TEST_F(SequenceFixture, RealSecondsIgnoreAStoppedClock) {
    engine.clock().set_time_scale(0);
    seq->start_coroutine(seq->RealWait(2.0));
    // Two real seconds at 60 frames each, although game time stands still.
    EXPECT_EQ(frames_until("real"), 120);
}

TEST_F(SequenceFixture, ZeroWaitAndNextFrameResumeInTheNextFrame) {
    // A wait of zero still suspends: the sequence goes on in the next frame, not inside
    // start_coroutine.
    seq->start_coroutine(seq->GameWait(0.0));
    EXPECT_EQ(frames_until("game"), 1);
    seq->marks.clear();
    seq->start_coroutine(seq->Frames(3));
    frames(1);
    EXPECT_EQ(seq->marks.size(), 1u);
    // Only two marks are left to write, so the extra frames also show that the sequence ends after
    // three.
    frames(5);
    EXPECT_EQ(seq->marks.size(), 3u);
}

TEST_F(SequenceFixture, WaitUntilChecksFromTheNextFrame) {
    bool flag = true;
    seq->start_coroutine(seq->Until(&flag));
    // The flag is already true, yet the condition is not tested during start_coroutine.
    EXPECT_TRUE(seq->marks.empty());
    EXPECT_EQ(frames_until("until"), 1);
    seq->marks.clear();
    flag = false;
    seq->start_coroutine(seq->Until(&flag));
    frames(10);
    EXPECT_TRUE(seq->marks.empty());
    flag = true;
    EXPECT_EQ(frames_until("until"), 1);
}

// One way to interfere with a waiting sequence. The name becomes the test's suffix, act is applied
// during the wait, and resumes tells whether the sequence should still reach its end.
struct EndCase {
    const char* name;
    std::function<void(Engine&, Sequencer&)> act;
    bool resumes;
};

class SequenceEnd : public SequenceFixture, public ::testing::WithParamInterface<EndCase> {};

// The action comes before any frame, while the 0.5 s wait (30 frames) is pending. Running 60
// frames leaves ample time for a surviving sequence to write "game".
TEST_P(SequenceEnd, DeactivatingOrDestroyingStopsDisablingDoesNot) {
    seq->start_coroutine(seq->GameWait(0.5));
    GetParam().act(engine, *seq);
    frames(60);
    // The object may be gone: read the marks only when the sequence should have gone on.
    if (GetParam().resumes) {
        EXPECT_EQ(seq->marks.back(), "game");
    } else if (engine.find("s")) {
        // "begin" as the last mark means the wait never completed.
        EXPECT_EQ(seq->marks.back(), "begin");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lifetime, SequenceEnd,
    ::testing::Values(EndCase{"disable_behaviour", [](Engine&, Sequencer& s) { s.set_enabled(false); }, true},
                      EndCase{"deactivate_object", [](Engine&, Sequencer& s) { s.object().set_active(false); }, false},
                      EndCase{"deactivate_then_reactivate",
                              [](Engine&, Sequencer& s) {
                                  s.object().set_active(false);
                                  // No frame runs between the two calls, so the sequence must end
                                  // at the deactivation itself; becoming active again does not
                                  // revive it.
                                  s.object().set_active(true);
                              },
                              false},
                      EndCase{"deactivate_parent",
                              [](Engine& e, Sequencer& s) {
                                  GameObject& p = e.create_object("parent");
                                  s.object().set_parent(&p);
                                  // Only the parent is switched off, so this covers a sequence
                                  // stopped through the hierarchy.
                                  p.set_active(false);
                              },
                              false},
                      EndCase{"destroy_object", [](Engine& e, Sequencer& s) { e.destroy(s.object()); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceFixture, TheRunningStepFinishesWhenItHidesItsOwnObject) {
    seq->start_coroutine(seq->HideSelfThenContinue());
    EXPECT_EQ(seq->marks, std::vector<std::string>{"after-hide"});
    // Makes the object active again, so a sequence that was merely paused would get the chance to
    // write "resumed".
    seq->object().set_active(true);
    frames(5);
    EXPECT_EQ(seq->marks, std::vector<std::string>{"after-hide"});
}

TEST_F(SequenceFixture, CannotStartOnAnInactiveObject) {
    seq->object().set_active(false);
    // An id of 0 means that nothing was started.
    EXPECT_EQ(seq->start_coroutine(seq->GameWait(0.1)), 0u);
    // GameWait was called, yet not even "begin" is there: the body of a Task does not run until
    // start_coroutine starts it.
    EXPECT_TRUE(seq->marks.empty());
    EXPECT_EQ(engine.log().size(), 1u);
}

TEST_F(SequenceFixture, StopOneSequenceLeavesTheOthers) {
    const CoroutineId a = seq->start_coroutine(seq->GameWait(0.1));
    seq->start_coroutine(seq->RealWait(0.1));
    // Both waits would end after 6 frames, so the one missing mark is due to this call and not to
    // timing.
    seq->stop_coroutine(a);
    frames(30);
    EXPECT_EQ(std::count(seq->marks.begin(), seq->marks.end(), "game"), 0);
    EXPECT_EQ(std::count(seq->marks.begin(), seq->marks.end(), "real"), 1);
}

TEST_F(SequenceFixture, DelayedCallsRunOnGameTimeOnceOrRepeating) {
    seq->invoke("Tick", 0.5);
    // 0.5 s is 30 frames, so the call is due in the 30th and not in the 29th.
    frames(29);
    EXPECT_EQ(seq->ticks, 0);
    frames(1);
    EXPECT_EQ(seq->ticks, 1);
    frames(60);
    EXPECT_EQ(seq->ticks, 1);
    EXPECT_FALSE(seq->is_invoking("Tick"));

    seq->ticks = 0;
    seq->invoke_repeating("Tick", 0.0, 0.25);
    frames(60);  // fires at 0 (next frame), 0.25, 0.5, 0.75, 1.0
    // The interval is 15 frames, counted from the start and not from the first call: frames 1, 15,
    // 30, 45 and 60. Counting from frame 1 would put the fifth call at frame 61 and give 4.
    EXPECT_EQ(seq->ticks, 5);
    engine.clock().set_time_scale(0);
    frames(60);
    EXPECT_EQ(seq->ticks, 5) << "a stopped clock holds delayed calls";
    seq->cancel_invoke("Tick");
    // The clock has to run again here, or the stopped time would hide a call that was still
    // scheduled.
    engine.clock().set_time_scale(1);
    frames(60);
    EXPECT_EQ(seq->ticks, 5);
}

TEST_F(SequenceFixture, DelayedCallsSurviveDisableAndDeactivateButNotDestroy) {
    seq->invoke_repeating("Tick", 0.1, 0.1);
    seq->set_enabled(false);
    // Calls are due at frames 6, 12 and so on. Stopping at 7 and then at 13 stays one frame past
    // each due time, so rounding cannot change the counts.
    frames(7);
    EXPECT_EQ(seq->ticks, 1);
    seq->object().set_active(false);
    frames(6);
    EXPECT_EQ(seq->ticks, 2);
    engine.destroy(seq->object());
    frames(60);
    // seq is gone by now, so ticks cannot be read. The 60 frames check that the pending repeat
    // does no harm once its target is destroyed.
    EXPECT_EQ(engine.find("s"), nullptr);
}

TEST_F(SequenceFixture, UnknownOperationIsLoggedNotScheduled) {
    seq->invoke("NoSuchThing", 0.1);
    // No frame has run yet: the name is rejected inside invoke, not when the call would be due.
    EXPECT_FALSE(seq->is_invoking());
    EXPECT_TRUE(engine.log().contains("Trying to Invoke method: Sequencer.NoSuchThing couldn't be called."));
}

TEST(MainThreadQueue, WorkPostedFromAnotherThreadRunsInTheFrame) {
    Engine engine;
    std::atomic<int> posted{0};
    // Needs no atomic, because the posted work runs inside frame on the main thread and not on the
    // thread that posts it.
    int ran = 0;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) {
            engine.post([&] { ++ran; });
            ++posted;
        }
    });
    // Joining first means that all 100 items are queued before the checks, so the 0 shows that
    // post itself runs nothing.
    t.join();
    EXPECT_EQ(ran, 0);
    engine.frame(kFrame);
    // A single frame empties the whole queue.
    EXPECT_EQ(ran, 100);
}
