#pragma once
// What the level benchmarks share: the levels of the build the autopilot can drive, and a
// failure that fails the whole program, so a run that could not do its work never publishes a
// figure as if it had.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/scene_loader.hpp"

#ifndef KERB_CONTENT_DIR
#error "KERB_CONTENT_DIR names the content folder"
#endif

namespace kerb::bench {

/// Set by `fail`; the benchmark's main returns non-zero when it is.
inline bool g_failed = false;

/// Marks `state` failed with `why`, says so on stderr and fails the program at its end.
inline void fail(benchmark::State& state, const std::string& why) {
    g_failed = true;
    std::fprintf(stderr, "failed: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

/// The levels ("Level<n>") of the build list under `content_dir` whose scene carries an
/// autopilot route, in level order. Empty with `error` set when the build list cannot be read
/// or names no such level: a benchmark of the levels has nothing to measure then.
inline std::vector<std::string> routed_levels(const std::filesystem::path& content_dir, std::string& error) {
    std::vector<std::string> scenes;
    if (!read_build_list(content_dir, scenes, error)) return {};
    static const std::regex level_name("Level([0-9]+)");
    std::vector<std::pair<int, std::string>> found;
    for (const std::string& scene : scenes) {
        std::smatch m;
        if (!std::regex_match(scene, m, level_name)) continue;
        std::ifstream in(content_dir / "scenes" / (scene + ".json"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("\"AutopilotRoute\"") != std::string::npos) found.emplace_back(std::stoi(m[1].str()), scene);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> levels;
    for (auto& [n, name] : found) levels.push_back(name);
    if (levels.empty()) error = "the build list under " + content_dir.string() + " has no level with an autopilot route";
    return levels;
}

/// The common main of a level benchmark: registers `run` once per routed level, named
/// "<name>/<level>" and set up by `configure`, runs them, then `summary` (false when the figures
/// fail the program); non-zero when any run failed.
template <class Configure, class Summary>
int run_levels(int argc, char** argv, const std::string& name, void (*run)(benchmark::State&, const std::string&), Configure configure,
               Summary summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    std::string error;
    const std::vector<std::string> levels = routed_levels(KERB_CONTENT_DIR, error);
    if (levels.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const std::string& level : levels)
        configure(benchmark::RegisterBenchmark((name + "/" + level).c_str(), [run, level](benchmark::State& state) { run(state, level); }));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!summary()) g_failed = true;
    return g_failed ? 1 : 0;
}

}  // namespace kerb::bench
