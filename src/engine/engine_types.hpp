#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the engine's own components (audio, UI widgets) and the behaviour base.
void register_engine_types(TypeRegistry& registry);
}  // namespace kerb
