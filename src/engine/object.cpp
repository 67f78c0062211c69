/*
 * Keeps the object tree, its transforms and its components in step, and tells the engine whenever
 * something in them changes. World poses are not stored: each is worked out from the local values
 * by climbing the parents. Setters write local values and end in changed(), which passes the move
 * down to watched transforms and on to the engine's moved list. Parents own their children and
 * scenes own their roots, so set_parent hands over ownership as well as links. Component and
 * Behaviour calls mostly forward to the engine, which they reach through their object.
 */
#include "engine/object.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "engine/scene.hpp"

namespace kerb {

// ---- moved transforms ----

void MovedTransforms::take(std::vector<Transform*>& out) {
    // Emptied before the swap so that list_ ends up empty; it also inherits the caller's buffer,
    // so a caller that passes the same vector each time saves allocations.
    out.clear();
    out.swap(list_);
    // Without clearing the marks, mark_moved would skip these transforms from now on.
    for (Transform* t : out) t->moved_ = false;
}

// ---- Transform ----

// A transform that goes while listed leaves the list, so that its reader never meets it.
Transform::~Transform() {
    if (moved_) std::erase(owner_->engine().moved_transforms().list_, this);
}

void Transform::mark_moved() {
    if (watchers_ && !moved_) {
        moved_ = true;
        owner_->engine().moved_transforms().list_.push_back(this);
    }
    // Goes down even when this transform was already listed, as one below may have gained its
    // first watcher since. Branches with no watcher are skipped whole.
    for (const auto& ch : owner_->children())
        if (ch->transform().watched_below_) ch->transform().mark_moved();
}

// Starts at the owner itself, so watched_below_ is a transform's own watchers plus those of all
// its descendants. The sum is done in signed 64 bits so that a negative delta works on the
// unsigned count: 3 and -1 give 2.
void Transform::add_watched_below(std::int64_t delta) {
    for (GameObject* o = owner_; o; o = o->parent()) {
        Transform& t = o->transform();
        t.watched_below_ = static_cast<std::uint32_t>(t.watched_below_ + delta);
    }
}

void Transform::watch() {
    ++watchers_;
    add_watched_below(1);
}

void Transform::unwatch() {
    // A surplus call must stop here, or the unsigned counts here and up the chain would wrap below
    // zero.
    if (watchers_ == 0) return;
    --watchers_;
    add_watched_below(-1);
    // With its last watcher gone the transform leaves the list at once, so the next take does not
    // report it.
    if (watchers_ == 0 && moved_) {
        std::erase(owner_->engine().moved_transforms().list_, this);
        moved_ = false;
    }
}

void Transform::set_local_position(const Vec3& p) {
    local_position_ = p;
    changed();
}
void Transform::set_local_rotation(const Quat& q) {
    // Normalised on every write, so rounding errors do not build up into a rotation that also
    // scales.
    local_rotation_ = glm::normalize(q);
    changed();
}
void Transform::set_local_scale(const Vec3& s) {
    local_scale_ = s;
    changed();
}

Mat4 Transform::local_to_world() const {
    // Read right to left: scale, then rotate, then move. With a local position of (1, 0, 0) under
    // an unrotated parent at (10, 0, 0) with scale 2, the origin goes to (1, 0, 0) and then to
    // (12, 0, 0). Nothing is cached, so the cost grows with depth.
    Mat4 m = glm::translate(Mat4(1.0f), local_position_) * glm::mat4_cast(local_rotation_) * glm::scale(Mat4(1.0f), local_scale_);
    if (auto* p = owner_->parent()) m = p->transform().local_to_world() * m;
    return m;
}
Mat4 Transform::world_to_local() const { return glm::inverse(local_to_world()); }
Vec3 Transform::transform_point(const Vec3& p) const { return Vec3(local_to_world() * Vec4(p, 1.0f)); }
Vec3 Transform::inverse_transform_point(const Vec3& p) const { return Vec3(world_to_local() * Vec4(p, 1.0f)); }

Vec3 Transform::position_under_parent() const { return owner_->parent()->transform().transform_point(local_position_); }
void Transform::set_position(const Vec3& p) {
    if (auto* par = owner_->parent())
        local_position_ = par->transform().inverse_transform_point(p);
    else
        local_position_ = p;
    changed();
}
Quat Transform::rotation_under_parent() const {
    // Leaves scale out, so under unevenly scaled, rotated parents it can differ from the axes of
    // local_to_world().
    return glm::normalize(owner_->parent()->transform().rotation() * local_rotation_);
}
void Transform::set_rotation(const Quat& q) {
    if (auto* p = owner_->parent())
        local_rotation_ = glm::normalize(glm::inverse(p->transform().rotation()) * q);
    else
        local_rotation_ = glm::normalize(q);
    changed();
}
// One change for both, as movers set them together every step.
void Transform::set_position_and_rotation_under_parent(const Vec3& p, const Quat& q) {
    const Transform& pt = owner_->parent()->transform();
    local_position_ = pt.inverse_transform_point(p);
    local_rotation_ = glm::normalize(glm::inverse(pt.rotation()) * q);
    changed();
}
Vec3 Transform::lossy_scale_under_parent() const { return owner_->parent()->transform().lossy_scale() * local_scale_; }
// The step is added in world space, so a local delta is turned by the rotation but not stretched
// by any scale.
void Transform::translate(const Vec3& delta, bool local) { set_position(position() + (local ? rotation() * delta : delta)); }
void Transform::rotate(const Vec3& degrees, bool local) {
    const Quat r = quat_from_euler(degrees);
    // The right-hand factor acts first: r on the right turns about the object's own axes, r on the
    // left about the world's.
    set_rotation(local ? rotation() * r : r * rotation());
}
void Transform::look_at(const Vec3& target, const Vec3& up) { set_rotation(quat_look_rotation(target - position(), up)); }

// ---- GameObject ----

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Marked dead before anything is torn down, so code run by the destructors below already sees
    // the token as dead.
    life_->alive = false;
    // Children first, then components: a component's destructor may still look at its object.
    children_.clear();
    // All are marked before the first one is destroyed, so a component's destructor finds its
    // siblings' tokens dead whatever the order.
    for (auto& c : components_) c->life_->alive = false;
    components_.clear();
}

Scene* GameObject::scene() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    // Null while the root has not been placed in a scene.
    return o->scene_;
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    // Only the object's own flag changes here; active_in_hierarchy_ is left to the engine call.
    active_self_ = active;
    engine_->object_active_changed(*this);
}

GameObject* GameObject::child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

GameObject* GameObject::child(std::string_view name) const {
    // For "a/b" the head is "a" and the child found is asked for "b". Only the first child named
    // "a" is searched, even if a later one of that name has a "b".
    const auto slash = name.find('/');
    const std::string_view head = name.substr(0, slash);
    for (auto& c : children_) {
        if (c->name_ == head) {
            if (slash == std::string_view::npos) return c.get();
            return c->child(name.substr(slash + 1));
        }
    }
    return nullptr;
}

std::size_t GameObject::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : parent_->children_);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

bool GameObject::is_child_of(const GameObject& ancestor) const {
    // Starts at the parent, so an object does not count as its own child; set_parent tests that
    // case separately.
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

void GameObject::set_parent(GameObject* new_parent, bool keep_world) {
    if (new_parent == parent_ && (new_parent || scene_)) return;
    if (new_parent == this || (new_parent && new_parent->is_child_of(*this))) return;  // would make a cycle
    // The world pose and the scene are both found through parent_, so they must be read before the
    // links change.
    const Vec3 world_pos = transform_.position();
    const Quat world_rot = transform_.rotation();
    const Vec3 world_scale = transform_.lossy_scale();
    Scene* home = scene();
    // The watchers below move with the subtree: the old chain forgets them, the new one counts them.
    const std::uint32_t watched = transform_.watched_below_;
    if (watched) {
        for (GameObject* o = parent_; o; o = o->parent_) o->transform_.watched_below_ -= watched;
    }

    std::vector<std::unique_ptr<GameObject>>& from = parent_ ? parent_->children_ : home->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    // Ownership is taken out before the erase, which would otherwise destroy this object in the
    // middle of its own call.
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);

    if (new_parent) {
        parent_ = new_parent;
        scene_ = nullptr;
        // Added at the end, so the object becomes the last sibling under its new parent.
        new_parent->children_.push_back(std::move(self));
    } else {
        parent_ = nullptr;
        scene_ = home;
        home->roots_.push_back(std::move(self));
    }
    if (watched) {
        for (GameObject* o = parent_; o; o = o->parent_) o->transform_.watched_below_ += watched;
        // A new parent is a new world pose, whether or not the local one changes below.
        transform_.mark_moved();
    }
    if (keep_world) {
        transform_.set_position(world_pos);
        transform_.set_rotation(world_rot);
        const Vec3 ps = parent_ ? parent_->transform_.lossy_scale() : Vec3(1.0f);
        // Divides out the new parent's scale: world 4 under a parent of 2 gives local 2. The floor
        // of 1e-6 avoids dividing by a zero scale.
        transform_.set_local_scale(world_scale / glm::max(ps, Vec3(1e-6f)));
    }
    // The new ancestors may differ in being active, so the engine is told although the object's
    // own flag is unchanged.
    engine_->object_active_changed(*this);
}

Component& GameObject::add_component(const TypeInfo& type) {
    auto c = type.create();
    // Set before attach, so the engine already finds the type when it is notified and type_info()
    // needs no lookup.
    c->type_ = &type;
    Component& ref = *c;
    attach(std::move(c));
    return ref;
}

Component* GameObject::get_component(const TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->destroyed() && type.is_instance(*c)) return c.get();
    return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> c) {
    // The back pointer comes before the engine call, as engine() and transform() on a component go
    // through it.
    c->object_ = this;
    components_.push_back(std::move(c));
    engine_->component_attached(*components_.back());
}

// ---- Component ----

Component::~Component() { life_->alive = false; }

void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before it is attached a component just keeps the flag.
    if (object_) engine().component_enabled_changed(*this);
}

bool Component::is_active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy() && !destroyed(); }

const TypeInfo* Component::type_info() const {
    // Components added by the template overload arrive without a type, so it is looked up on first
    // use and kept. Unattached ones get null and are tried again on the next call.
    if (!type_ && object_) type_ = object_->engine().registry().find_for(*this);
    return type_;
}

Behaviour::~Behaviour() {
    if (object_) object_->engine().forget_behaviour(*this);
}

// Running the base version shows that the class has no hook of its own for that phase. An override
// that calls the base version sets the same bit.
void Behaviour::update() { lacks_hook(kLacksUpdate); }
void Behaviour::fixed_update() { lacks_hook(kLacksFixedUpdate); }
void Behaviour::late_update() { lacks_hook(kLacksLateUpdate); }

void Behaviour::lacks_hook(std::uint8_t bit) {
    lacks_ |= bit;
    // Tells the engine that its per-phase lists no longer match what this behaviour implements.
    if (object_) object_->engine().phase_lists_stale_ = true;
}

// These calls reach the engine through the object, so the behaviour must be attached first;
// is_invoking alone checks, and answers false.
CoroutineId Behaviour::start_coroutine(Task task) { return engine().start_coroutine(*this, std::move(task)); }
void Behaviour::stop_coroutine(CoroutineId id) { engine().stop_coroutine(*this, id); }
void Behaviour::stop_all_coroutines() { engine().stop_coroutines(*this); }
void Behaviour::invoke(std::string_view op, double delay) { engine().add_invoke(*this, op, delay, -1.0); }
void Behaviour::invoke_repeating(std::string_view op, double delay, double rate) { engine().add_invoke(*this, op, delay, rate); }
void Behaviour::cancel_invoke(std::string_view op) { engine().cancel_invoke(*this, op); }
bool Behaviour::is_invoking(std::string_view op) const { return object_ && object_->engine().is_invoking(*this, op); }

// ---- Scene ----

Scene::~Scene() { roots_.clear(); }

}  // namespace kerb
