// Loading a scene of 2,000 objects from its file: reading, checking and creating everything
// (goal: under 50 ms in a Release build). The scene is a level-like mix: UI widgets with
// action lists, objects referring to each other by path, and prefab instances with overrides.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"

namespace {

// Measures scene loading from start to finish on content it generates itself. The files are
// written once to a temporary directory, a prefab first and then a scene that uses it in every
// group. Each iteration then loads that scene by name into a new engine through the loader's
// builder. Only the load runs on the clock: building the engine, counting its objects and
// destroying it happen while timing is paused.
constexpr int kGroups = 100;  // 20 objects each: a root, 4 items of 3, 2 labels, a 5-object prefab

std::filesystem::path write_content() {
    std::random_device rd;
    // Eight random hex digits keep runs on the same machine out of each other's directory; the
    // caller deletes it.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("kerb-bench-{:08x}", rd());
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "prefabs");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(dir / "prefabs" / "Sign.json") << R"({ "name": "Sign",
      "components": [ { "type": "RectTransform" }, { "type": "AudioSource", "fields": { "volume": 0.5 } } ],
      "children": [ { "name": "Label", "components": [ { "type": "RectTransform", "fields": { "sizeDelta": [200, 40] } },
                                                       { "type": "Text", "fields": { "text": "sign", "fontSize": 24 } } ] },
                    { "name": "Icon", "components": [ { "type": "Image", "fields": { "color": "#ffcc00" } } ] },
                    { "name": "Press", "components": [ { "type": "Button", "fields": { "onClick": [
                        { "target": ".", "type": "AudioSource", "op": "Play" } ] } } ] },
                    { "name": "Bar", "components": [ { "type": "Slider", "fields": { "maxValue": 100, "value": 50, "fillRect": "Icon" } } ] } ] })";
    std::string s = "{ \"objects\": [\n";
    for (int g = 0; g < kGroups; ++g) {
        // In these format strings a doubled brace comes out as one JSON brace, while {0} and {1}
        // are arguments.
        s += fmt::format(R"({{ "name": "Group{0}", "position": [{0}, 0, 0], "components": [ {{ "type": "Canvas" }}, {{ "type": "AudioSource" }} ], "children": [
            {{ "name": "Label0", "components": [ {{ "type": "Text", "fields": {{ "text": "a" }} }} ] }},
            {{ "name": "Label1", "active": false, "components": [ {{ "type": "Text", "fields": {{ "text": "b" }} }} ] }},)", g);
        for (int c = 0; c < 4; ++c) {
            // Argument 0 is the item and 1 the group, so item 2 of group 7 scrolls
            // "/Group7/Item2/A" and its button stops the AudioSource on "/Group7". Each item can
            // end in a comma because the Sign always follows.
            s += fmt::format(R"({{ "name": "Item{0}", "tag": "Item", "position": [0, {0}, 0], "rotation": [0, 90, 0],
                "components": [ {{ "type": "RectTransform", "fields": {{ "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [10, 10] }} }},
                                {{ "type": "Button", "fields": {{ "onClick": [ {{ "target": "/Group{1}", "type": "AudioSource", "op": "Stop" }} ] }} }} ],
                "children": [ {{ "name": "A", "components": [ {{ "type": "Text", "fields": {{ "text": "item {0}" }} }} ] }},
                              {{ "name": "B", "components": [ {{ "type": "ScrollRect", "fields": {{ "content": "/Group{1}/Item{0}/A" }} }} ] }} ] }},)",
                             c, g);
        }
        // Closes the group's children and the group itself. JSON allows no trailing comma, so
        // group 99 ends with a bare newline.
        s += fmt::format(R"({{ "prefab": "Sign", "name": "Sign{0}", "overrides": {{ "Label": {{ "Text": {{ "text": "group {0}" }} }} }} }} ] }}{1})", g,
                         g + 1 < kGroups ? ",\n" : "\n");
    }
    s += "] }\n";
    std::ofstream(dir / "scenes" / "Big.json") << s;
    return dir;
}

void BM_LoadScene2000Objects(benchmark::State& state) {
    const auto dir = write_content();
    const kerb::SceneLoader loader(dir);
    std::size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new engine each time, so no load meets objects left by the one before.
        auto engine = std::make_unique<kerb::Engine>();
        engine->set_scene_loader(loader.builder());
        state.ResumeTiming();
        if (!engine->load_scene_now("Big")) {
            state.SkipWithError(engine->log().lines().back().c_str());
            // Leaves the loop rather than the function, so the directory is still removed.
            break;
        }
        state.PauseTiming();
        // Restarted for each load, so the counter reports one scene's objects, not a sum over
        // iterations.
        objects = 0;
        engine->visit_objects(true, [&](kerb::GameObject&) { return ++objects, true; });
        // Destroyed here, while paused, or the teardown of 2,000 objects would count as loading.
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadScene2000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
