/*
 * Ties command-line options to the fields of a DesktopOptions: CLI11 keeps references and writes
 * them during the parse, while the defaults quoted in the help are read from the fields when the
 * options are added.
 */
#include "app/desktop/desktop_cli.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace kerb {

void add_desktop_options(CLI::App& app, DesktopOptions& options) {
    const std::string window = "Window";
    // The range is told in the text: CLI11 would print its own "INT:INT in [64 - 16384]".
    const auto pixels = CLI::Range(64, 16384).description("");
    app.add_flag("--fullscreen", options.fullscreen, "Play full screen")->group(window);
    // The check refuses a number outside the range during the parse, so options.width keeps its
    // value unless a valid one is given.
    app.add_option("--width", options.width, fmt::format("Window width, 64 to 16384 pixels (default {})", options.width))->type_name("N")->check(pixels)->group(window);
    app.add_option("--height", options.height, fmt::format("Window height, 64 to 16384 pixels (default {})", options.height))->type_name("N")->check(pixels)->group(window);
    // The automatic scale, 0, lies outside the accepted range: it is chosen by leaving the option
    // out.
    app.add_option("--render-scale", options.render_scale,
                   "Share of the window the 3-D view is drawn at, 0.25 to 1 (default: 1, lowered when software OpenGL cannot keep up)")
        ->type_name("S")
        ->check(CLI::Range(0.25f, 1.0f).description(""))
        ->group(window);
    app.add_flag_callback("--no-vsync", [&options] { options.vsync = false; }, "Do not wait for the display's refresh")->group(window);
    app.add_option("--screenshot", options.screenshot, "Write a PNG of the last frame and quit; needs no display")->type_name("FILE")->group(window);
}

}  // namespace kerb
