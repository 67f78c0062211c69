#include "app/desktop/desktop_cli.hpp"

#include <CLI/CLI.hpp>

namespace kerb {

void add_desktop_options(CLI::App& app, DesktopOptions& options) {
    app.add_flag("--fullscreen", options.fullscreen, "Play full screen");
    app.add_option("--screenshot", options.screenshot, "Write a PNG of the last frame and quit (works with no display)");
    app.add_option("--width", options.width, "Window width, pixels")->capture_default_str()->check(CLI::Range(64, 16384));
    app.add_option("--height", options.height, "Window height, pixels")->capture_default_str()->check(CLI::Range(64, 16384));
    app.add_flag("!--no-vsync", options.vsync, "Do not wait for the display's refresh");
}

}  // namespace kerb
