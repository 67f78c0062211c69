#pragma once
// The desktop player's own command-line options, added to the program's parser.

#include "app/desktop/desktop.hpp"

namespace CLI {
class App;
}

namespace kerb {

/// Adds --fullscreen, --screenshot FILE, --width N, --height N and --no-vsync, writing into
/// `options` (which must outlive the parse).
void add_desktop_options(CLI::App& app, DesktopOptions& options);

}  // namespace kerb
