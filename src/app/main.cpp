// Entry point: the headless runner until the desktop player lands.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "engine/engine.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Kerbside"};
    bool headless = false;
    app.add_flag("--headless", headless, "Run without a window");
    CLI11_PARSE(app, argc, argv);
    kerb::Engine engine;
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60.0);
    std::printf("kerbside: headless run of %llu frames, %.2f s of game time\n",
                static_cast<unsigned long long>(engine.clock().frame_count()), engine.clock().time());
    return 0;
}
