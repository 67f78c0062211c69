#pragma once
// Scene objects and their transforms.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Scene;
class Transform;
struct TypeInfo;

/// The watched transforms (see `Transform::watch`) that moved, themselves or through a
/// transform above them, since the list was last taken. One per engine; the physics world
/// reads it before each step, so static colliders that stay put cost it nothing.
class MovedTransforms {
public:
    /// Replaces `out` with the list, in the order the moves happened, each transform once,
    /// and clears the list and the transforms' marks.
    void take(std::vector<Transform*>& out);
    bool empty() const { return list_.empty(); }

private:
    friend class Transform;
    std::vector<Transform*> list_;
};

/// Position, rotation and scale of an object relative to its parent.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& object() const { return *owner_; }

    Vec3 local_position() const { return local_position_; }
    void set_local_position(const Vec3& p);
    Quat local_rotation() const { return local_rotation_; }
    void set_local_rotation(const Quat& q);
    Vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
    void set_local_euler_angles(const Vec3& degrees) { set_local_rotation(quat_from_euler(degrees)); }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(const Vec3& s);

    /// World position.
    Vec3 position() const;
    void set_position(const Vec3& p);
    /// World rotation.
    Quat rotation() const;
    void set_rotation(const Quat& q);
    Vec3 euler_angles() const { return euler_from_quat(rotation()); }
    void set_euler_angles(const Vec3& degrees) { set_rotation(quat_from_euler(degrees)); }
    /// World position and rotation together.
    void set_position_and_rotation(const Vec3& p, const Quat& q);
    /// Product of the scales up the hierarchy (no shear).
    Vec3 lossy_scale() const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    Mat4 local_to_world() const;
    Mat4 world_to_local() const;
    Vec3 transform_point(const Vec3& p) const;
    Vec3 inverse_transform_point(const Vec3& p) const;
    Vec3 transform_direction(const Vec3& d) const { return rotation() * d; }
    Vec3 inverse_transform_direction(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    /// Moves by `delta` in world space, or in the object's own axes when `local` is set.
    void translate(const Vec3& delta, bool local = true);
    /// Rotates by Euler degrees about the object's own axes, or the world's.
    void rotate(const Vec3& degrees, bool local = true);
    void look_at(const Vec3& target, const Vec3& up = kUp);

    /// Bumped by every change made through this transform (physics notices teleports by it).
    std::uint32_t change_count() const { return change_count_; }

    /// Counts one more watcher: from now on every change to this transform, to a transform
    /// above it, or of its parent, puts it on the engine's `MovedTransforms` (once until the
    /// list is taken). Each `watch` needs its `unwatch`, before the object goes.
    void watch();
    void unwatch();
    /// On the engine's moved list now.
    bool moved() const { return moved_; }

private:
    friend class GameObject;
    friend class MovedTransforms;
    void changed();
    void mark_moved();
    void set_position_and_rotation_under_parent(const Vec3& p, const Quat& q);
    void add_watched_below(std::int64_t delta);
    // The world pose and scale of a transform under a parent.
    Vec3 position_under_parent() const;
    Quat rotation_under_parent() const;
    Vec3 lossy_scale_under_parent() const;

    GameObject* owner_;
    Vec3 local_position_{0, 0, 0};
    Quat local_rotation_{1, 0, 0, 0};
    Vec3 local_scale_{1, 1, 1};
    std::uint32_t change_count_ = 0;
    std::uint32_t watchers_ = 0;
    // Watchers here and below: a change with none under it has nobody to tell.
    std::uint32_t watched_below_ = 0;
    bool moved_ = false;
};

/// A scene object: a name, a tag, an active flag, a parent and ordered children, a transform
/// and components. Created through `Engine::create_object` or scene data; owned by its
/// parent, or by its scene when it is a root.
class GameObject {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return *engine_; }
    Scene* scene() const;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    /// Tag (default "Untagged").
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }

    /// The object's own flag (default true).
    bool active_self() const { return active_self_; }
    /// Active itself and all its parents.
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    /// Shows or hides the object; runs the life-cycle hooks of everything it affects.
    void set_active(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    GameObject* parent() const { return parent_; }
    /// Re-parents the object (nullptr makes it a root of its scene). Keeps the world pose
    /// when `keep_world` is set.
    void set_parent(GameObject* parent, bool keep_world = true);
    /// Makes the object a root.
    void detach() { set_parent(nullptr); }
    std::size_t child_count() const { return children_.size(); }
    /// Child by index, inactive children included; nullptr when out of range.
    GameObject* child(std::size_t index) const;
    /// First direct child with that name, inactive included; "a/b" walks down.
    GameObject* child(std::string_view name) const;
    std::size_t sibling_index() const;
    bool is_child_of(const GameObject& ancestor) const;

    /// Adds a component of type T.
    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    /// Adds a component created by the registry.
    Component& add_component(const TypeInfo& type);

    template <class T>
    T* get_component() const {
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// Depth-first, the object itself first.
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (auto* t = get_component<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->template get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    T* get_component_in_parent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->get_component<T>()) return t;
        return nullptr;
    }
    /// First component that the registered `type` matches.
    Component* get_component(const TypeInfo& type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

    const std::shared_ptr<LifeToken>& life_token() const { return life_; }
    /// True once `Engine::destroy` ran for it (it goes at the end of the frame).
    bool destroy_pending() const { return destroy_pending_; }

private:
    friend class Engine;
    friend class Scene;
    void attach(std::unique_ptr<Component> c);

    Engine* engine_;
    Scene* scene_ = nullptr;  // set on roots; children ask their root
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;  // becomes true when placed in a live scene
    bool destroy_pending_ = false;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_{*this};
    std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
};

// A root's world pose is its own, read without a call: the physics and vehicle code ask for
// these many times a step.
inline Vec3 Transform::position() const { return owner_->parent() ? position_under_parent() : local_position_; }
inline Quat Transform::rotation() const { return owner_->parent() ? rotation_under_parent() : local_rotation_; }
inline Vec3 Transform::lossy_scale() const { return owner_->parent() ? lossy_scale_under_parent() : local_scale_; }

inline Engine& Component::engine() const { return object_->engine(); }
inline Transform& Component::transform() const { return object_->transform(); }

// Movers set a root's pose every step: that path is inline, the rest stays out of line.
inline void Transform::changed() {
    ++change_count_;
    if (watched_below_) mark_moved();
}
inline void Transform::set_position_and_rotation(const Vec3& p, const Quat& q) {
    if (owner_->parent()) {
        set_position_and_rotation_under_parent(p, q);
        return;
    }
    local_position_ = p;
    local_rotation_ = glm::normalize(q);
    changed();
}

}  // namespace kerb
