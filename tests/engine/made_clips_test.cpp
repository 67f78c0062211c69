// Clips made by code when first needed, or ahead on a thread of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.hpp"

using namespace kerb;

namespace {

// Waits (without a time limit of the test's own: ctest's stands) until `done` holds.
template <class F>
void wait_until(F&& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(MadeClips, AreMadeOnlyWhenFirstAskedForAndOnce) {
    AudioSystem audio;
    int calls = 0;
    audio.add_clip_maker("tone", 8000, [&calls] {
        ++calls;
        return std::vector<float>{0.5f, -0.5f, 0.25f};
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(audio.clips_to_make(), 1u);
    auto c = audio.clip("tone");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "tone");
    EXPECT_EQ(c->sample_rate, 8000);
    EXPECT_EQ(c->samples, (std::vector<float>{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(audio.clip("tone"), c);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(audio.clips_to_make(), 0u);
    EXPECT_FALSE(audio.clip("nothing"));
}

// A clip from a file replaces the made one of its name, whichever came first, and the other
// way round: the last added is the one heard.
TEST(MadeClips, TheLastAddedOfANameIsTheOneHeard) {
    struct Case {
        bool file_first;
        float heard;
    };
    for (const Case& k : {Case{true, 2.0f}, Case{false, 1.0f}}) {
        SCOPED_TRACE(k.file_first ? "file, then maker" : "maker, then file");
        AudioSystem audio;
        bool made = false;
        auto file = std::make_shared<AudioClip>();
        file->name = "door";
        file->samples = {1.0f};
        if (k.file_first) audio.add_clip(file);
        audio.add_clip_maker("door", 22050, [&made] {
            made = true;
            return std::vector<float>{2.0f};
        });
        if (!k.file_first) audio.add_clip(file);
        auto c = audio.clip("door");
        ASSERT_TRUE(c);
        ASSERT_EQ(c->samples.size(), 1u);
        EXPECT_EQ(c->samples[0], k.heard);
        EXPECT_EQ(made, k.file_first);
        EXPECT_EQ(audio.clips_to_make(), 0u);
    }
}

TEST(MadeClips, AheadMakesEveryOneOffTheCallersThread) {
    AudioSystem audio;
    const auto self = std::this_thread::get_id();
    std::atomic<int> calls = 0, here = 0;
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* n : names)
        audio.add_clip_maker(n, 22050, [&, n] {
            ++calls;
            if (std::this_thread::get_id() == self) ++here;
            return std::vector<float>(100, static_cast<float>(n[0]));
        });
    audio.make_clips_ahead();
    wait_until([&] { return audio.clips_to_make() == 0; });
    for (const char* n : names) {
        auto c = audio.clip(n);
        ASSERT_TRUE(c) << n;
        EXPECT_EQ(c->samples, std::vector<float>(100, static_cast<float>(n[0]))) << n;
    }
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(here, 0);
    // Nothing is left, so a second call starts nothing.
    audio.make_clips_ahead();
    EXPECT_EQ(calls, 4);
}

// The thread ahead runs at the lowest priority and may get no time at all: a clip it has in
// hand is made again by whoever needs it now, rather than waited for. And the audio system may
// go while the thread is still at work; the thread ends on its own once its clip is done.
TEST(MadeClips, NeitherTheGameNorItsEndWaitsForTheThreadAhead) {
    struct Gate {
        std::atomic<bool> entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    std::weak_ptr<Gate> watch = gate;
    auto audio = std::make_unique<AudioSystem>();
    // The first call (the thread's) is held at the gate; the next is made at once.
    audio->add_clip_maker("engine", 22050, [gate, first = std::make_shared<std::atomic<bool>>(true)] {
        if (first->exchange(false)) {
            gate->entered = true;
            wait_until([&] { return gate->open.load(); });
            return std::vector<float>{9.0f};
        }
        return std::vector<float>{1.0f};
    });
    audio->make_clips_ahead();
    wait_until([&] { return gate->entered.load(); });
    auto c = audio->clip("engine");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples, std::vector<float>{1.0f});
    EXPECT_EQ(audio->clips_to_make(), 0u);

    audio.reset();
    gate->open = true;
    gate.reset();
    // The maker (and the gate it holds) goes with the thread's hold on the clip table.
    wait_until([&] { return watch.expired(); });
    // The clip made here outlives its audio system.
    EXPECT_EQ(c->samples, std::vector<float>{1.0f});
}

}  // namespace
