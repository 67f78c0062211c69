#pragma once
// The packages layer's entry point: every package registers its types here.

namespace kerb {

class Engine;

/// Installs physics, then registers the types of every package. Call once, before any scene
/// is built.
void install_packages(Engine& engine);

}  // namespace kerb
