// The game's made sounds are the same samples whoever makes them and whenever: on first use on
// the game's thread, or ahead on the thread of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "engine/audio.hpp"
#include "game/sound/sound_library.hpp"

namespace kerb::test {
namespace {

constexpr const char* kMade[] = {kEngineIdleClip, kEngineLoadClip, kAirBrakeClip,  kTyreSquealClip,  kReverseBeepClip, kBumpClip,
                                 kDoorOpenClip,   kDoorCloseClip,  kFootstepClip,  kAmbientTownClip, kAmbientParkClip, kMenuMusicClip};

TEST(GameSounds, AreTheSameSamplesMadeOnFirstUseOrAhead) {
    AudioSystem on_use, ahead;
    add_game_sounds(on_use);
    add_game_sounds(ahead);
    // The start makes none of them.
    EXPECT_EQ(on_use.clips_to_make(), std::size(kMade));
    // Made here last first, so a maker that leaned on another's state would show.
    for (auto it = std::rbegin(kMade); it != std::rend(kMade); ++it) on_use.clip(*it);
    ahead.make_clips_ahead();
    while (ahead.clips_to_make() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const char* name : kMade) {
        SCOPED_TRACE(name);
        auto a = on_use.clip(name), b = ahead.clip(name);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->sample_rate, b->sample_rate);
        ASSERT_EQ(a->samples.size(), b->samples.size());
        EXPECT_GT(a->samples.size(), 0u);
        EXPECT_EQ(std::memcmp(a->samples.data(), b->samples.data(), a->samples.size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace kerb::test
