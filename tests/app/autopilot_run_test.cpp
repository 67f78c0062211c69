// A headless run driven by the autopilot: the exit code and the one-line report say how the
// level went (the shipped levels are won by the ctest entries autopilot_LevelN).
#include <gtest/gtest.h>

#include <sstream>

#include "app/runner/runner.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// A level with a route and a start button, but no bus to drive.
constexpr const char* kStranded = R"({ "objects": [
  { "name": "LevelManager", "components": [ { "type": "GameplayScript", "fields": { "levelTime": 30 } } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "OkButton", "components": [
      { "type": "RectTransform", "fields": { "sizeDelta": [200, 80] } },
      { "type": "Image" },
      { "type": "Button", "fields": { "onClick": [ { "target": "/LevelManager", "type": "GameplayScript", "op": "ObjectiveOkButton" } ] } } ] } ] },
  { "name": "AutopilotRoute", "components": [ { "type": "AutopilotRoute", "fields": {
    "startButton": "/Canvas/OkButton", "waypoints": [[0, 0, 10]], "speeds": [5], "objectives": [null] } } ] }
] })";

struct Case {
    const char* scene;
    int code;
    const char* report;
};

class AutopilotRun : public ::testing::TestWithParam<Case> {};

TEST_P(AutopilotRun, ExitsWithTheOutcomeAndSaysWhy) {
    TempDir content;
    content.write("build.json", R"({ "scenes": ["Menu", "Stranded"] })");
    content.write("scenes/Menu.json", R"({ "objects": [ { "name": "Title" } ] })");
    content.write("scenes/Stranded.json", kStranded);
    HeadlessOptions options;
    options.content_dir = content.path();
    options.scene = GetParam().scene;
    options.autopilot = true;
    options.echo_log = false;
    std::ostringstream out, err;
    EXPECT_EQ(run_headless(options, out, err), GetParam().code) << err.str();
    EXPECT_EQ(err.str(), std::string("kerbside: autopilot: ") + GetParam().report + "\n");
    EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AutopilotRun,
                         ::testing::Values(Case{"Menu", 2, "scene 'Menu' has no AutopilotRoute"},
                                           Case{"Stranded", 1, "lost Stranded: there is no bus to drive"}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
