#pragma once
// Scenes and prefabs from data: the JSON files under content/ (format in content/FORMAT.md).
// Everything is read and checked before anything is created, so a bad file leaves the game as
// it was and says which file, which JSON path and what is wrong.
//
//   SceneLoader loader("content");
//   engine.set_build_scenes(read_build_list("content"));   // or with an error out-parameter
//   engine.set_scene_loader(loader.builder());
//   engine.load_scene_now(engine.build_scenes().front());

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace kerb {

class ParsedFiles;

/// Reads scenes (`scenes/NAME.json`) and prefabs (`prefabs/NAME.json`) from a content directory.
/// Files are read afresh at each load, so edited content shows at the next load; a file whose
/// bytes are the same as at its last parse is not parsed again (copies of a loader share what
/// they parsed).
class SceneLoader {
public:
    explicit SceneLoader(std::filesystem::path content_dir);

    const std::filesystem::path& content_dir() const { return content_dir_; }

    /// Builds the scene named `scene.name()` into `scene`; for `Engine::set_scene_loader`.
    /// False, with "file: JSON path: reason" in `error` and nothing created, when the data is bad.
    bool build(Engine& engine, Scene& scene, std::string& error) const;
    /// The loader as an engine scene builder (keeps a copy of this loader).
    SceneBuilder builder() const;

    /// Builds a scene from JSON text instead of a file (tests, tools); `file` names the text in
    /// messages. Call it inside a scene builder, as `build` is.
    bool build_from_text(Engine& engine, std::string_view text, const std::string& file, std::string& error) const;

    /// A field of a registered type, by their names in the registry.
    struct FieldName {
        std::string_view type, field;
    };
    /// The strings scene `scene` sets on the fields `fields` (on components of each type or of
    /// a type derived from it), its prefabs expanded and their overrides applied: field by
    /// field, each in the order the objects are written. What a scene will ask for, known
    /// before it loads (a renderer's textures, say). It reads and parses files and looks
    /// types up, and creates nothing, makes no sound and logs nothing: it may run on another
    /// thread, even beside a load, as long as no type is registered meanwhile. The parses are
    /// kept, as a load's are. Empty when the files do not read or parse as a scene (the load
    /// will say why); a type that is not registered has no fields.
    std::vector<std::string> field_strings(Engine& engine, const std::string& scene, const std::vector<FieldName>& fields) const;

    /// Creates an instance of a prefab (one object: not a group prefab) under `parent` (a root
    /// of the active scene when null) in the running game. `instance_json` holds the keys an
    /// instance object may carry besides `prefab` (`name`, `position`, `overrides`, ...), as
    /// JSON text; "" for none. Fields are set before the instance's life cycle starts. Paths
    /// written in the overrides are relative to the instance. Returns nullptr with the message
    /// in `error` when it cannot be made (nothing is created then).
    GameObject* instantiate(Engine& engine, std::string_view prefab, GameObject* parent, std::string_view instance_json,
                            std::string& error) const;

private:
    std::filesystem::path content_dir_;
    std::shared_ptr<ParsedFiles> parsed_;
};

/// Reads the build's scene list from `content_dir/build.json`. False with a message when the
/// file is missing or malformed, a name is repeated, or a name is not a valid scene name.
bool read_build_list(const std::filesystem::path& content_dir, std::vector<std::string>& scenes, std::string& error);

/// True when `name` can name a scene file: not empty, no '/', '\\' or NUL, not "." or "..".
bool valid_scene_name(std::string_view name);

}  // namespace kerb
