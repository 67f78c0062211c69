// Scenario scripts against the real game: any text is run or refused with an exit code and a
// message, never a crash. Each input gets a fresh engine so that a finding replays alone; the
// frame limit keeps `frames 100000000` from timing out, and scripts with more than a few scene
// loads are passed over (a level loads in about 0.1 s under the sanitizers).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"

namespace {

constexpr int kMaxLoads = 3;

int scene_loads(std::string_view script) {
    int loads = 0;
    for (std::size_t at = 0; at <= script.size();) {
        const std::size_t end = std::min(script.find('\n', at), script.size());
        std::string_view line = script.substr(at, end - at);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.starts_with("load")) ++loads;
        at = end + 1;
    }
    return loads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (scene_loads(script) > kMaxLoads) return -1;  // not kept in the corpus
    kerb::Engine engine(kerb::EngineConfig{7});
    engine.log().set_echo(false);
    std::string error;
    if (!kerb::prepare_game(engine, KERB_CONTENT_DIR, error)) std::abort();
    if (!kerb::start_game(engine, "", error)) std::abort();
    std::ostringstream out, err;
    kerb::Scenario scenario(engine, out, err);
    scenario.set_frame_limit(240);
    const int code = scenario.run(script, "fuzz.kss");
    if (code != kerb::Scenario::kPassed && code != kerb::Scenario::kFailed && code != kerb::Scenario::kMalformed) std::abort();
    // Whatever stopped the script, it said why.
    if (code != kerb::Scenario::kPassed && err.str().empty()) std::abort();
    if (scenario.frames_run() > 240) std::abort();
    engine.shutdown();
    return 0;
}
