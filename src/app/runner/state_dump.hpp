#pragma once
// The game's state as JSON, for scenario dumps: objects with their components' registered
// fields, the preferences, the log.

#include <nlohmann/json.hpp>

namespace kerb {

class Engine;
class GameObject;
class Prefs;
class Log;
struct Value;

using DumpJson = nlohmann::ordered_json;

/// A field value: numbers, strings and bools as themselves, vectors and colours as arrays,
/// object references as their path ("/Canvas/HUD"), component references as
/// {"object": path, "component": type}, null for empty references, action lists as arrays of
/// {"target", "type", "op", "arg"}.
DumpJson value_json(const Value& value);
/// {"name", "tag", "active" (own flag), "activeInHierarchy", "position", "rotation" (local
/// Euler degrees), "scale", "components": [{"type", "enabled", "fields": {...}}], "children"}.
DumpJson object_json(const GameObject& object);
/// {"scene": name, "objects": [roots], "kept": [objects kept across loads]}.
DumpJson scene_json(Engine& engine);
/// {"prefs": {key: value}} with ints, floats (always with a decimal point) and strings.
DumpJson prefs_json(const Prefs& prefs);
/// {"log": [lines]}.
DumpJson log_json(const Log& log);

}  // namespace kerb
