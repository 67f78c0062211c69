// Scene loader with the game's own types and content: any text loads as a scene or is refused
// with a message, and a refused scene leaves the running one in place.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"

namespace {

struct Game {
    kerb::Engine engine{kerb::EngineConfig{7}};
    std::unique_ptr<kerb::SceneLoader> loader;
    std::string_view text;
    std::string error;

    Game() {
        std::string problem;
        if (!kerb::prepare_game(engine, KERB_CONTENT_DIR, problem)) std::abort();
        loader = std::make_unique<kerb::SceneLoader>(KERB_CONTENT_DIR);
        engine.register_scene("Fuzz", [this](kerb::Engine& e, kerb::Scene&, std::string& err) {
            const bool ok = loader->build_from_text(e, text, "fuzz.json", err);
            error = err;
            return ok;
        });
        engine.register_scene("Empty", [](kerb::Engine&, kerb::Scene&, std::string&) { return true; });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Game game;
    game.text = std::string_view(reinterpret_cast<const char*>(data), size);
    game.error.clear();
    if (!game.engine.load_scene_now("Empty")) std::abort();
    if (!game.engine.load_scene_now("Fuzz") && game.error.empty()) std::abort();
    return 0;
}
