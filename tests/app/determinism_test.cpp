// A scripted run of a level is a pure function of its script and its seed: played twice it
// ends in the same state to the last bit, and the seed alone changes the random draws.
#include <gtest/gtest.h>

#include <sstream>

#include "app/runner/runner.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// Drives Level1 through the first stop with the keyboard axes, completes it by hand, and
// dumps the bus, the stop and the saved progress.
constexpr const char* kScript = R"(load Level1
click /Dialogs/ObjectivePanel/Window/OkButton
axis Vertical 1
axis Horizontal 0.25
seconds 3
axis Horizontal -0.4
seconds 2
axis Vertical -1
seconds 1.5
axis Vertical 0
axis Horizontal 0
seconds 1
call @GameplayScript GameplayScript.LevelCompleted
seconds 3
dump object /Cars/Bus1
dump object /StopBay1
dump prefs
)";

std::string run(const TempDir& dir, std::uint64_t seed, int index) {
    const auto script = dir.write("run.kss", kScript);
    HeadlessOptions options;
    options.content_dir = KERB_CONTENT_DIR;
    options.scenario = script;
    options.prefs = dir.path() / ("prefs" + std::to_string(index) + ".dat");
    options.seed = seed;
    options.echo_log = false;
    std::ostringstream out, err;
    const int code = run_headless(options, out, err);
    EXPECT_EQ(code, 0) << err.str();
    return out.str();
}

}  // namespace

TEST(Determinism, TheSameScriptAndSeedEndInTheSameState) {
    TempDir dir;
    const std::string first = run(dir, 7, 1);
    const std::string second = run(dir, 7, 2);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST(Determinism, TheSeedDrivesTheRandomDraws) {
    TempDir dir;
    // Different seeds draw different rewards sooner or later; a handful is plenty.
    const std::string base = run(dir, 1, 0);
    bool differs = false;
    for (std::uint64_t seed = 2; seed < 6 && !differs; ++seed) differs = run(dir, seed, static_cast<int>(seed)) != base;
    EXPECT_TRUE(differs);
}
