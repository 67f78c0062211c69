#pragma once
// Scenes and background scene loads.

#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"

namespace kerb {

class Engine;

/// A set of root objects. While a scene is being built (by code or from data) its objects get
/// no life-cycle calls; they start when the scene becomes live.
class Scene {
public:
    Scene(std::string name, int build_index) : name_(std::move(name)), build_index_(build_index) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    /// Position in the build's scene list; -1 for the scene of objects kept across loads.
    int build_index() const { return build_index_; }
    bool live() const { return live_; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

private:
    friend class Engine;
    friend class GameObject;
    std::string name_;
    int build_index_;
    bool live_ = false;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

/// Progress of a background scene load: 0 to 0.9 over several frames while loading, then
/// the scene is activated (when allowed) and the load reports done with progress 1.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool is_done() const { return done_; }
    /// When false the load holds at 0.9 until it is set (default true).
    bool allow_scene_activation = true;
    /// True when the scene could not be built (the load is done and nothing changed).
    bool failed() const { return failed_; }
    const std::string& scene_name() const { return name_; }

private:
    friend class Engine;
    std::string name_;
    int index_ = -1;
    int frames_ = 0;
    float progress_ = 0.0f;
    bool done_ = false;
    bool failed_ = false;
    bool activation_queued_ = false;
    std::unique_ptr<Scene> built_;
};

}  // namespace kerb
