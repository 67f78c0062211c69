/*
 * Runs the game from one call of frame() to the next: it switches scenes, advances the clock, and
 * calls the hooks of behaviours in fixed phases. Objects belong to their parent or to a scene's
 * root list, and object_active_changed is where the active flag, awake and on_enable are brought
 * into line with that tree. Behaviours also sit in one flat list which the phases walk by index,
 * so a dying one leaves a hole that is closed only at set points. Requests made by game code, such
 * as destroy, load_scene, delayed calls and posted work, are recorded and carried out later in the
 * frame or in the next. Serial numbers given out on enabling keep a behaviour out of the phase in
 * which it was enabled.
 */
#include "engine/engine.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "engine/engine_types.hpp"

namespace kerb {

namespace {
// Tolerance for game-time comparisons: 1/60 s frames summed in doubles drift in the last bits.
constexpr double kTimeEpsilon = 1e-9;
// Frames a background load takes to reach 0.9.
constexpr int kAsyncLoadFrames = 6;
}  // namespace

// The kept scene is live from the start, so an object moved into it can be active at once. It has
// index -1 because it is not in the build list.
Engine::Engine(EngineConfig config) : random_(config.seed) {
    register_engine_types(registry_);
    kept_scene_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    kept_scene_->live_ = true;
}

Engine::~Engine() {
    // Tear the scenes down with their life cycle, as a quitting game does, while the engine's
    // own lists still exist for the behaviours' destructors.
    for (Scene* s : {active_scene_.get(), kept_scene_.get()}) {
        if (!s) continue;
        // By index, because an on_disable hook may create further root objects and make the list
        // grow.
        for (std::size_t i = 0; i < s->roots_.size(); ++i)
            if (s->roots_[i]->active_in_hierarchy_) deactivate(*s->roots_[i]);
    }
    // A second pass, so that every on_disable has run while the objects of both scenes are still
    // alive.
    for (Scene* s : {active_scene_.get(), kept_scene_.get()}) {
        if (!s) continue;
        for (std::size_t i = 0; i < s->roots_.size(); ++i) destroy_now(*s->roots_[i]);
    }
    async_loads_.clear();
    active_scene_.reset();
    // Saved after the hooks above, so preferences written in on_disable or on_destroy are kept
    // too.
    prefs_.save();
    kept_scene_.reset();
    physics_.reset();
}

// ---- objects ----

GameObject& Engine::create_object(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    // The reference is taken before the pointer is moved into its owner's list; the object itself
    // does not move.
    GameObject& ref = *obj;
    if (parent) {
        obj->parent_ = parent;
        parent->children_.push_back(std::move(obj));
    } else {
        // While build_scene runs, new roots go to the scene being built. That scene is made live
        // only in switch_to, so nothing wakes halfway through building.
        Scene* scene = building_ ? building_ : active_scene_.get();
        if (!scene) {
            // A root needs a scene to own it. With none loaded, an unnamed live one is made on the
            // spot.
            active_scene_ = std::make_unique<Scene>("", -1);
            active_scene_->live_ = true;
            scene = active_scene_.get();
        }
        obj->scene_ = scene;
        scene->roots_.push_back(std::move(obj));
    }
    // Settles the active flag before returning: under an active parent or in a live scene the
    // object is active already, so components attached later wake in component_attached.
    object_active_changed(ref);
    return ref;
}

// Only queues the object; it stays alive and keeps its callbacks until flush_destroyed. The
// pending flag makes a second call harmless, and the queue holds a reference rather than a pointer
// because the object may die earlier with its parent or scene.
void Engine::destroy(GameObject& object) {
    if (object.destroy_pending_) return;
    object.destroy_pending_ = true;
    destroy_objects_.push_back(ref(&object));
}

void Engine::destroy(Component& component) {
    if (component.destroy_pending_) return;
    component.destroy_pending_ = true;
    destroy_components_.push_back(ref(&component));
}

// Moves the whole tree that the object belongs to, since only the root is held by a scene. Does
// nothing when the root has no scene or is kept already.
void Engine::dont_destroy_on_load(GameObject& object) {
    GameObject* root = &object;
    while (root->parent_) root = root->parent_;
    Scene* from = root->scene_;
    if (!from || from == kept_scene_.get()) return;
    auto it = std::find_if(from->roots_.begin(), from->roots_.end(), [&](auto& p) { return p.get() == root; });
    if (it == from->roots_.end()) return;
    std::unique_ptr<GameObject> owned = std::move(*it);
    from->roots_.erase(it);
    // Only ownership changes hands, so pointers to the objects stay valid.
    owned->scene_ = kept_scene_.get();
    kept_scene_->roots_.push_back(std::move(owned));
    // Matters for an object taken from a scene still being built: the kept scene is live, so the
    // tree wakes here and not in switch_to.
    object_active_changed(*root);
}

namespace {
// Depth first, parent before children. A false result ends the whole walk, while an inactive
// object that is not wanted only cuts off its own subtree and returns true.
bool visit_tree(GameObject& o, bool include_inactive, const std::function<bool(GameObject&)>& fn) {
    if (!include_inactive && !o.active_in_hierarchy()) return true;
    if (!fn(o)) return false;
    for (std::size_t i = 0; i < o.child_count(); ++i)
        if (!visit_tree(*o.child(i), include_inactive, fn)) return false;
    return true;
}
}  // namespace

// The active scene is walked before the kept one, so searches that stop at the first match prefer
// it.
void Engine::visit_objects(bool include_inactive, const std::function<bool(GameObject&)>& fn) {
    for (Scene* s : {active_scene_.get(), kept_scene_.get()}) {
        if (!s) continue;
        for (std::size_t i = 0; i < s->roots_.size(); ++i)
            if (!visit_tree(*s->roots_[i], include_inactive, fn)) return;
    }
}

// A bare name matches an active object at any depth; a path with a slash is followed from a root.
// For "/A/B/C" the leading slash goes, A must be a root, then B is looked up among its children
// and C among B's.
GameObject* Engine::find(std::string_view path) {
    if (path.find('/') == std::string_view::npos) {
        GameObject* found = nullptr;
        visit_objects(false, [&](GameObject& o) {
            if (o.name() == path) found = &o;
            return found == nullptr;
        });
        return found;
    }
    // The path holds a slash here, so it is not empty and front() is valid. "/A" therefore means a
    // root named A, unlike a bare "A".
    if (path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Scene* s : {active_scene_.get(), kept_scene_.get()}) {
        if (!s) continue;
        for (auto& r : s->roots_) {
            if (r->name() != head || !r->active_in_hierarchy()) continue;
            GameObject* o = r.get();
            // Without a further slash there is nothing left to follow, and the root itself is the
            // answer.
            std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            while (o && !rest.empty()) {
                const auto next = rest.find('/');
                o = o->child(rest.substr(0, next));
                // An inactive step breaks the path, and the search goes on with the next root of
                // the same name.
                if (o && !o->active_in_hierarchy()) o = nullptr;
                rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            }
            if (o) return o;
        }
    }
    return nullptr;
}

GameObject* Engine::find_with_tag(std::string_view tag) {
    GameObject* found = nullptr;
    visit_objects(false, [&](GameObject& o) {
        if (o.tag() == tag) found = &o;
        return found == nullptr;
    });
    return found;
}

std::vector<GameObject*> Engine::find_objects_with_tag(std::string_view tag) {
    std::vector<GameObject*> out;
    visit_objects(false, [&](GameObject& o) {
        if (o.tag() == tag) out.push_back(&o);
        return true;
    });
    return out;
}

// ---- operations by name ----

bool Engine::call(Component& target, std::string_view op, const Value& argument) {
    const TypeInfo* type = target.type_info();
    const OpInfo* info = type ? type->op(op) : nullptr;
    if (!info) {
        log_.write(fmt::format("No operation {} on {}", op, type ? type->name : std::string("an unregistered component")));
        return false;
    }
    // An operation that takes a number accepts an integer as well: 3 arrives as 3.0. Other kinds
    // are passed on as they are.
    if (info->argument == ValueKind::number && argument.kind() == ValueKind::integer) {
        float f = 0;
        argument.to_float(f);
        info->call(target, Value(f));
    } else {
        info->call(target, argument);
    }
    return true;
}

void Engine::send_message(GameObject& target, std::string_view op, const Value& argument) {
    // Copy: a handler may add components.
    std::vector<Ref<Component>> comps;
    for (auto& c : target.components()) comps.push_back(ref(c.get()));
    for (auto& c : comps) {
        // A component destroyed by an earlier handler now reads null.
        if (!c) continue;
        const TypeInfo* type = c->type_info();
        // Checked first so that behaviours without the operation are passed over silently; call()
        // would log each of them. Being disabled does not keep a behaviour from getting the
        // message.
        if (type && type->is_behaviour && type->op(op)) call(*c, op, argument);
    }
}

void Engine::run_actions(const ActionList& actions) {
    // Copy: an action may load a scene or change the very list.
    const ActionList copy = actions;
    for (const Action& a : copy) {
        GameObject* target = a.target.get();
        // A target that is gone is skipped without a log line, and the remaining actions still
        // run.
        if (!target) continue;
        const TypeInfo* type = registry_.find(a.type);
        Component* c = type ? target->get_component(*type) : nullptr;
        if (!c) {
            log_.write(fmt::format("Action target {} has no {}", target->name(), a.type));
            continue;
        }
        call(*c, a.operation, a.argument);
    }
}

// ---- life cycle ----

void Engine::object_active_changed(GameObject& o) {
    // An object is active when its own flag is set, it is alive, and its parent is active or, for
    // a root, its scene is live. Hooks run only when the result differs from the stored flag, so
    // calling this again changes nothing.
    bool should = o.active_self_ && o.life_->alive;
    if (should) should = o.parent_ ? o.parent_->active_in_hierarchy_ : (o.scene_ && o.scene_->live_);
    if (should && !o.active_in_hierarchy_)
        activate(o);
    else if (!should && o.active_in_hierarchy_)
        deactivate(o);
}

void Engine::awake_component(Component& c) {
    // Set before the hook, so that enabling the component from inside its own awake does not wake
    // it a second time.
    c.awoken_ = true;
    c.awake();
}

void Engine::enable_component(Component& c) {
    c.enable_state_ = true;
    if (auto* b = as_behaviour(c)) {
        // Each enabling takes a new serial, which eligible() compares with the one noted at the
        // start of the phase. If the phase noted 7, a behaviour enabled during it gets 8 and waits
        // for the next phase.
        b->enable_serial_ = ++enable_serial_;
        if (!b->started_) unstarted_ = true;
    }
    c.on_enable();
}

void Engine::disable_component(Component& c) {
    // Cleared before the hook, so a nested deactivation does not deliver on_disable twice.
    c.enable_state_ = false;
    c.on_disable();
}

// Wakes and enables the components in order, then goes down to the children, so a parent's
// components wake before those below. A hook may deactivate the object again, hence the check
// after each one. What was not reached is picked up by the next activation, because awoken_ and
// enable_state_ record what each component has had.
void Engine::activate(GameObject& o) {
    o.active_in_hierarchy_ = true;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed()) continue;
        if (!c.awoken_) awake_component(c);
        if (!o.active_in_hierarchy_) return;
        if (c.enabled_ && !c.enable_state_ && !c.destroyed()) enable_component(c);
        if (!o.active_in_hierarchy_) return;
    }
    for (std::size_t i = 0; i < o.children_.size(); ++i) {
        GameObject& ch = *o.children_[i];
        // A hook of the parent may have activated this child already; the flag test avoids doing
        // it twice.
        if (ch.active_self_ && !ch.active_in_hierarchy_ && ch.life_->alive) activate(ch);
        if (!o.active_in_hierarchy_) return;
    }
}

void Engine::deactivate(GameObject& o) {
    // Lowered first, so that an activate() still running further up the call stack sees it and
    // stops.
    o.active_in_hierarchy_ = false;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.enable_state_) disable_component(c);
        // Done for disabled behaviours too, since disabling alone leaves their sequences running.
        // Delayed calls are not touched and go on while the object is inactive.
        if (auto* b = as_behaviour(c)) stop_coroutines(*b);
    }
    for (std::size_t i = 0; i < o.children_.size(); ++i) {
        GameObject& ch = *o.children_[i];
        if (ch.active_in_hierarchy_) deactivate(ch);
    }
}

void Engine::component_attached(Component& c) {
    if (auto* b = as_behaviour(c)) {
        // The position is remembered so that forget_behaviour can clear the entry without a
        // search.
        b->list_index_ = behaviours_.size();
        behaviours_.push_back(b);
        phase_lists_stale_ = true;
    }
    GameObject& o = c.object();
    // On an inactive object the component waits, and activate() wakes it later.
    if (!o.active_in_hierarchy_) return;
    // awake depends only on the object being active; a component added as disabled gets it as
    // well, without on_enable.
    awake_component(c);
    if (o.active_in_hierarchy_ && c.enabled_ && !c.enable_state_ && !c.destroyed()) enable_component(c);
}

void Engine::component_enabled_changed(Component& c) {
    if (!c.object().active_in_hierarchy_ || c.destroyed()) return;
    if (c.enabled_ && !c.enable_state_) {
        // Needed when a hook of an earlier component enables this one while the object is still
        // being activated and its own turn has not come.
        if (!c.awoken_) awake_component(c);
        enable_component(c);
    } else if (!c.enabled_ && c.enable_state_) {
        disable_component(c);
    }
}

// Cuts the engine's ties to a dying behaviour. Its list entry becomes a hole instead of being
// erased, because a phase may be walking the list by index, and its sequences and delayed calls
// are marked and left for their own loops to remove.
void Engine::forget_behaviour(Behaviour& b) {
    if (b.list_index_ < behaviours_.size() && behaviours_[b.list_index_] == &b) {
        behaviours_[b.list_index_] = nullptr;
        behaviours_holed_ = true;
    }
    b.list_index_ = SIZE_MAX;
    for (auto& rec : coroutines_) {
        if (rec->owner != &b) continue;
        rec->cancelled = true;
        // A sequence that is running now may be the very one that led here, and its frame cannot
        // be destroyed from inside. resume() does it once the step returns.
        if (rec->handle && !rec->running) {
            rec->handle.destroy();
            rec->handle = {};
        }
        rec->owner = nullptr;
    }
    for (auto& inv : invokes_)
        if (inv.owner == &b) inv.cancelled = true, inv.owner = nullptr;
}

std::size_t Engine::behaviour_count() const {
    return static_cast<std::size_t>(std::count_if(behaviours_.begin(), behaviours_.end(), [](auto* b) { return b != nullptr; }));
}

// Ends the life of a tree without freeing it; the caller drops the owning pointer afterwards.
// Disabling comes first for the whole tree, then on_destroy from the children upwards. A tree that
// is already dead is left alone.
void Engine::destroy_now(GameObject& o) {
    if (!o.life_->alive) return;
    if (o.active_in_hierarchy_) deactivate(o);
    // on_destroy goes to what had woken; everything is marked dead before anything is freed,
    // so references held elsewhere read null from here on.
    std::function<void(GameObject&)> finish = [&](GameObject& g) {
        for (std::size_t i = 0; i < g.children_.size(); ++i) finish(*g.children_[i]);
        for (std::size_t i = 0; i < g.components_.size(); ++i) {
            Component& c = *g.components_[i];
            if (c.destroyed()) continue;
            if (c.awoken_) c.on_destroy();
            c.life_->alive = false;
            if (auto* b = as_behaviour(c)) forget_behaviour(*b);
        }
        g.life_->alive = false;
    };
    finish(o);
}

void Engine::destroy_component_now(Component& c) {
    if (c.destroyed()) return;
    if (c.enable_state_) disable_component(c);
    if (c.awoken_) c.on_destroy();
    c.life_->alive = false;
    if (auto* b = as_behaviour(c)) forget_behaviour(*b);
    auto& list = c.object().components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    // Erasing the entry gives up the object's ownership, so the component must not be used after
    // this.
    if (it != list.end()) list.erase(it);
}

void Engine::flush_destroyed() {
    // The queue is moved out first, so a component destroyed by one of these hooks waits for the
    // next flush instead of changing the list being walked. An object queued by them is still
    // taken below, since that queue is read later.
    auto comps = std::move(destroy_components_);
    destroy_components_.clear();
    for (auto& r : comps) {
        // A component whose object went first reads as destroyed.
        if (Component* c = r.get()) destroy_component_now(*c);
    }
    auto objs = std::move(destroy_objects_);
    destroy_objects_.clear();
    for (auto& r : objs) {
        GameObject* o = r.get();
        // Already gone when an ancestor earlier in the queue took it along.
        if (!o) continue;
        destroy_now(*o);
        // Free it: out of its parent's children or its scene's roots.
        auto& list = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
        if (it != list.end()) list.erase(it);
    }
    compact_behaviours();
}

// Closes the holes and renumbers the rest, keeping creation order: A, hole, C becomes A, C, and
// C's index goes from 2 to 1. The phase lists hold such indices, so they must be rebuilt.
void Engine::compact_behaviours() {
    if (!behaviours_holed_) return;
    behaviours_holed_ = false;
    std::erase(behaviours_, nullptr);
    for (std::size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->list_index_ = i;
    phase_lists_stale_ = true;
}

// ---- timed sequences ----

CoroutineId Engine::start_coroutine(Behaviour& owner, Task task) {
    if (!task.valid()) return 0;
    if (!owner.object().active_in_hierarchy() || owner.destroyed()) {
        log_.write(fmt::format("Coroutine couldn't be started because the game object '{}' is inactive!", owner.object().name()));
        return 0;
    }
    auto rec = std::make_unique<CoroutineRec>();
    rec->owner = &owner;
    rec->handle = task.release();
    rec->id = next_coroutine_++;
    // The record lives on the heap, so this pointer holds even if the first step starts more
    // sequences and the vector grows.
    CoroutineRec* r = rec.get();
    // Listed before its first step, so that the step can already be stopped through its owner.
    coroutines_.push_back(std::move(rec));
    resume(*r);
    // The handle is empty when the first step ran to the end or was stopped during it; no id is
    // given then.
    return r->handle ? r->id : 0;
}

void Engine::resume(CoroutineRec& rec) {
    // While this is set, the stop functions only mark the record as cancelled. Destroying a
    // coroutine in the middle of its own step would be undefined behaviour, so that is left to the
    // lines after the resume.
    rec.running = true;
    rec.handle.resume();
    rec.running = false;
    if (rec.cancelled || rec.handle.done()) {
        rec.handle.destroy();
        rec.handle = {};
        rec.cancelled = true;
        return;
    }
    schedule(rec);
}

void Engine::schedule(CoroutineRec& rec) {
    const Wait& w = rec.handle.promise().wait;
    // Whatever the wait, the next step comes a frame later at the earliest.
    rec.resume_frame = clock_.frame_count_ + 1;
    // Far in the past, so a limit that does not apply is always met. Waiting 0.5 game seconds at
    // time 2.0 in frame 120 gives frame 121 and game time 2.5, with the real-time limit left open.
    rec.resume_game = -1e300;
    rec.resume_real = -1e300;
    if (w.kind == Wait::Kind::game_seconds) rec.resume_game = clock_.time_ + w.seconds;
    if (w.kind == Wait::Kind::real_seconds) rec.resume_real = clock_.real_time_ + w.seconds;
}

void Engine::stop_coroutine(Behaviour& owner, CoroutineId id) {
    for (auto& rec : coroutines_) {
        // The owner must match as well, so a behaviour cannot stop another's sequence by its id.
        if (rec->owner != &owner || rec->id != id) continue;
        rec->cancelled = true;
        if (rec->handle && !rec->running) {
            rec->handle.destroy();
            rec->handle = {};
        }
    }
}

void Engine::stop_coroutines(Behaviour& owner) {
    for (auto& rec : coroutines_) {
        if (rec->owner != &owner) continue;
        rec->cancelled = true;
        if (rec->handle && !rec->running) {
            rec->handle.destroy();
            rec->handle = {};
        }
    }
}

void Engine::run_coroutines() {
    // Sequences started during the walk lie beyond this count; they have had their first step
    // already.
    const std::size_t n = coroutines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        CoroutineRec& rec = *coroutines_[i];
        if (rec.cancelled || rec.running || !rec.handle) continue;
        if (clock_.frame_count_ < rec.resume_frame) continue;
        // The tolerance lets a clock that is 1e-10 short of the due time through, rather than
        // costing the wait another frame.
        if (clock_.time_ + kTimeEpsilon < rec.resume_game) continue;
        if (clock_.real_time_ + kTimeEpsilon < rec.resume_real) continue;
        const Wait& w = rec.handle.promise().wait;
        // The condition is asked once a frame, and a false answer leaves the record as it is for
        // the next one.
        if (w.kind == Wait::Kind::until && w.condition && !w.condition()) continue;
        if (rec.cancelled) continue;  // the condition may have stopped it
        resume(rec);
    }
    // Records are erased only after the walk, since the indices above must stay valid while steps
    // stop one another.
    std::erase_if(coroutines_, [](auto& r) { return r->cancelled && !r->running && !r->handle; });
}

// ---- delayed calls ----

void Engine::add_invoke(Behaviour& owner, std::string_view op, double delay, double rate) {
    const TypeInfo* type = owner.type_info();
    // The name is checked when the call is requested, so a wrong one is logged here and not when
    // it falls due.
    if (!type || !type->op(op)) {
        log_.write(fmt::format("Trying to Invoke method: {}.{} couldn't be called.", type ? type->name : std::string("?"), op));
        return;
    }
    // A zero or negative delay still waits for the next frame. A rate above zero makes the call
    // repeat.
    invokes_.push_back(InvokeRec{&owner, std::string(op), clock_.frame_count_ + 1, clock_.time_ + std::max(0.0, delay), rate});
}

void Engine::cancel_invoke(Behaviour& owner, std::string_view op) {
    for (auto& inv : invokes_)
        if (inv.owner == &owner && (op.empty() || inv.op == op)) inv.cancelled = true;
}

bool Engine::is_invoking(const Behaviour& owner, std::string_view op) const {
    // A single call counts as over while it runs, because run_invokes marks it before making it.
    return std::any_of(invokes_.begin(), invokes_.end(),
                       [&](const InvokeRec& inv) { return inv.owner == &owner && !inv.cancelled && (op.empty() || inv.op == op); });
}

void Engine::run_invokes() {
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        InvokeRec& inv = invokes_[i];
        if (inv.cancelled || !inv.owner) continue;
        if (clock_.frame_count_ < inv.min_frame || clock_.time_ + kTimeEpsilon < inv.due) continue;
        // Copied out because the call may add records, and a growing vector would move this one.
        Behaviour* owner = inv.owner;
        const std::string op = inv.op;
        if (inv.rate > 0) {
            // Counted from the due time and not from the clock, so late frames add no drift: due
            // at 1.0 with rate 0.5 and fired at 1.01, it is next due at 1.5. It fires once a frame
            // at most, so calls missed in a long frame are made up one per frame.
            inv.due += inv.rate;
            inv.min_frame = clock_.frame_count_ + 1;
        } else {
            inv.cancelled = true;
        }
        call(*owner, op);  // may add delayed calls: `inv` is not touched after this
    }
    std::erase_if(invokes_, [](const InvokeRec& inv) { return inv.cancelled; });
}

// ---- threads ----

void Engine::post(std::function<void()> work) {
    // Other threads may add work, so the queue is touched only under the lock.
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(work));
}

void Engine::drain_posted() {
    {
        std::lock_guard lock(posted_mutex_);
        if (posted_.empty()) return;
        // Swapped under the lock and run outside it: work that calls post() would otherwise wait
        // for a lock its own thread holds.
        draining_.swap(posted_);
    }
    // Work may post more work: that waits for the next frame.
    for (auto& w : draining_) w();
    // Must be empty before the next swap, or finished work would go back into the queue.
    draining_.clear();
}

// ---- physics ----

void Engine::set_physics(std::unique_ptr<PhysicsSystem> physics) { physics_ = std::move(physics); }

namespace {
// Indexed by ContactPhase.
constexpr void (Behaviour::*kTriggerHandlers[])(Collider&) = {&Behaviour::on_trigger_enter, &Behaviour::on_trigger_stay,
                                                             &Behaviour::on_trigger_exit};
constexpr void (Behaviour::*kCollisionHandlers[])(const Collision&) = {
    &Behaviour::on_collision_enter, &Behaviour::on_collision_stay, &Behaviour::on_collision_exit};
}  // namespace

// Calls the handler on each enabled behaviour of the receiver. The state is read just before each
// call, so a behaviour disabled or destroyed by an earlier handler is passed over.
template <class Arg>
void Engine::dispatch_contact(GameObject& receiver, void (Behaviour::*handler)(Arg), Arg argument) {
    // By index: a handler may add components to the receiver.
    for (std::size_t i = 0; i < receiver.components_.size(); ++i) {
        auto* b = as_behaviour(*receiver.components_[i]);
        if (!b || !b->enable_state_ || b->destroyed()) continue;
        (b->*handler)(argument);
    }
}

void Engine::send_trigger(ContactPhase phase, GameObject& receiver, Collider& other) {
    // The template argument is spelled out because deduction would give Collider from the argument
    // and Collider& from the handler, which conflict.
    dispatch_contact<Collider&>(receiver, kTriggerHandlers[static_cast<std::size_t>(phase)], other);
}

void Engine::send_collision(ContactPhase phase, GameObject& receiver, const Collision& collision) {
    dispatch_contact<const Collision&>(receiver, kCollisionHandlers[static_cast<std::size_t>(phase)], collision);
}

// ---- scenes ----

int Engine::build_index_of(std::string_view name) const {
    // With duplicate names the first index wins.
    for (std::size_t i = 0; i < build_scenes_.size(); ++i)
        if (build_scenes_[i] == name) return static_cast<int>(i);
    return -1;
}

void Engine::load_scene(std::string_view name) {
    const int index = build_index_of(name);
    if (index < 0) {
        log_.write(fmt::format("Scene '{}' couldn't be loaded because it is not in the build's scene list", name));
        return;
    }
    // Only noted; frame() switches at the start of the next frame. A later request replaces an
    // earlier one, while a rejected name leaves it standing.
    pending_load_ = index;
}

void Engine::load_scene(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(build_scenes_.size())) {
        log_.write(fmt::format("Scene with build index {} couldn't be loaded because it is not in the build's scene list", build_index));
        return;
    }
    pending_load_ = build_index;
}

std::shared_ptr<AsyncLoad> Engine::load_scene_async(std::string_view name) {
    const int index = build_index_of(name);
    if (index < 0) {
        log_.write(fmt::format("Scene '{}' couldn't be loaded because it is not in the build's scene list", name));
        // The caller still gets an object, never null: it reads as done and failed, and does not
        // join the engine's list.
        auto op = std::make_shared<AsyncLoad>();
        op->name_ = std::string(name);
        op->done_ = op->failed_ = true;
        op->progress_ = 1.0f;
        return op;
    }
    return load_scene_async(index);
}

std::shared_ptr<AsyncLoad> Engine::load_scene_async(int build_index) {
    auto op = std::make_shared<AsyncLoad>();
    if (build_index < 0 || build_index >= static_cast<int>(build_scenes_.size())) {
        log_.write(fmt::format("Scene with build index {} couldn't be loaded because it is not in the build's scene list", build_index));
        op->done_ = op->failed_ = true;
        op->progress_ = 1.0f;
        return op;
    }
    op->name_ = build_scenes_[static_cast<std::size_t>(build_index)];
    op->index_ = build_index;
    // Shared with the caller, who can follow the progress and hold back the activation while the
    // engine advances the same object.
    async_loads_.push_back(op);
    return op;
}

std::unique_ptr<Scene> Engine::build_scene(const std::string& name, int index, std::string& error) {
    auto scene = std::make_unique<Scene>(name, index);
    // Restored afterwards, so a build started inside another returns new roots to the outer scene.
    Scene* previous = building_;
    building_ = scene.get();
    bool ok = false;
    // A builder registered under this name comes before the general loader.
    if (auto it = scene_builders_.find(name); it != scene_builders_.end())
        ok = it->second(*this, *scene, error);
    else if (scene_loader_)
        ok = scene_loader_(*this, *scene, error);
    else
        error = "no loader for scenes";
    building_ = previous;
    if (!ok) return nullptr;
    return scene;
}

// Replaces the active scene at once. The old one goes through on_disable as a whole before
// anything in it gets on_destroy, and is freed before the new one wakes, so the hooks of the new
// scene do not find the old objects.
void Engine::switch_to(std::unique_ptr<Scene> scene) {
    prefs_.save();
    if (active_scene_) {
        Scene& old = *active_scene_;
        for (std::size_t i = 0; i < old.roots_.size(); ++i)
            if (old.roots_[i]->active_in_hierarchy_) deactivate(*old.roots_[i]);
        for (std::size_t i = 0; i < old.roots_.size(); ++i) destroy_now(*old.roots_[i]);
        old.live_ = false;
        active_scene_.reset();
    }
    ui_.reset();
    active_scene_ = std::move(scene);
    // Must come before the loop below, because object_active_changed leaves the roots of a scene
    // that is not live inactive.
    active_scene_->live_ = true;
    for (std::size_t i = 0; i < active_scene_->roots_.size(); ++i) object_active_changed(*active_scene_->roots_[i]);
    compact_behaviours();
}

// Switches inside the call instead of at the next frame. A name outside the build list is still
// tried, with index -1, and on failure the current scene stays.
bool Engine::load_scene_now(std::string_view name) {
    const int index = build_index_of(name);
    std::string error;
    auto scene = build_scene(std::string(name), index, error);
    if (!scene) {
        log_.write(fmt::format("Scene '{}' could not be loaded: {}", name, error));
        return false;
    }
    switch_to(std::move(scene));
    return true;
}

void Engine::advance_async_loads() {
    for (auto& op : async_loads_) {
        if (op->done_ || op->activation_queued_) continue;
        if (op->frames_ < kAsyncLoadFrames) {
            ++op->frames_;
            // Progress counts frames, not work done: after 3 of 6 frames it reads 0.45, after 6 it
            // reads 0.9. The scene is built in one go in that sixth frame.
            op->progress_ = 0.9f * static_cast<float>(op->frames_) / kAsyncLoadFrames;
            if (op->frames_ == kAsyncLoadFrames) {
                std::string error;
                op->built_ = build_scene(op->name_, op->index_, error);
                if (!op->built_) {
                    log_.write(fmt::format("Scene '{}' could not be loaded: {}", op->name_, error));
                    op->done_ = op->failed_ = true;
                    op->progress_ = 1.0f;
                    continue;
                }
            }
        }
        // Held at 0.9 until the caller allows activation. The switch itself is made by frame(), at
        // the start of a later frame.
        if (op->built_ && op->allow_scene_activation) op->activation_queued_ = true;
    }
    std::erase_if(async_loads_, [](auto& op) { return op->done_; });
}

// ---- the frame ----

// Destroyed behaviours leave the list when they die, so a listed one is alive.
bool Engine::eligible(const Behaviour& b) const { return b.enable_state_ && b.enable_serial_ <= phase_serial_; }

// Writes the preferences and leaves the scenes standing; their life cycle is ended by the
// destructor.
void Engine::shutdown() { prefs_.save(); }

void Engine::set_application_paused(bool paused) {
    // Repeated reports of the same state are dropped, so handlers hear changes only.
    if (paused == application_paused_) return;
    application_paused_ = paused;
    // A handler may show, hide or destroy objects, or enable more behaviours: those that were
    // listening when the news came hear it, each while it still listens.
    std::vector<Ref<Component>> listeners;
    for (Behaviour* b : behaviours_)
        if (b && b->enable_state_) listeners.push_back(ref<Component>(b));
    for (auto& r : listeners) {
        // The cast holds because only behaviours were put in this list.
        auto* b = static_cast<Behaviour*>(r.get());
        if (b && b->enable_state_ && !b->destroyed()) b->on_application_pause(paused);
    }
}

void Engine::start_pending() {
    // Spares the walk in the many frames where nothing new was enabled.
    if (!unstarted_) return;
    // Behaviours enabled during this pass (by a start) keep the flag for the next phase.
    unstarted_ = false;
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b || b->started_ || !b->enable_state_) continue;
        if (!eligible(*b)) {
            // Enabled after this phase began: it is left for the next one, and the flag makes sure
            // that one looks.
            unstarted_ = true;
            continue;
        }
        // Set before the hook, so start runs once even if it disables and enables its own
        // behaviour.
        b->started_ = true;
        b->start();
    }
}

// Calls one per-frame hook on every behaviour that has it, in creation order. Walking only
// the listed ones gives the same calls as walking them all: the others would do nothing.
// Behaviours that join during the phase wait for the next one, as the list is taken first.
void Engine::rebuild_phase_lists() {
    phase_lists_stale_ = false;
    for (int p = 0; p < 3; ++p) {
        // Phases 0, 1 and 2 give bits 1, 2 and 4, matching the kLacks values in the order
        // fixed_update, update, late_update.
        const auto bit = static_cast<std::uint8_t>(1u << p);
        auto& list = phase_lists_[p];
        list.clear();
        for (std::size_t i = 0; i < behaviours_.size(); ++i)
            if (behaviours_[i] && !(behaviours_[i]->lacks_ & bit)) list.push_back(static_cast<std::uint32_t>(i));
    }
}

template <std::uint8_t Lacks>
inline void Engine::run_phase() {
    if (phase_lists_stale_) rebuild_phase_lists();
    constexpr int phase = Lacks == Behaviour::kLacksFixedUpdate ? 0 : Lacks == Behaviour::kLacksUpdate ? 1 : 2;
    const std::vector<std::uint32_t>& list = phase_lists_[phase];
    const std::size_t n = list.size();
    for (std::size_t k = 0; k < n; ++k) {
        // A scene switched inside the phase may have shortened the behaviour list.
        if (list[k] >= behaviours_.size()) break;
        Behaviour* b = behaviours_[list[k]];
        // The bit is tested again because it may have been set since the list was built. A
        // behaviour that has not had start is skipped, whatever its serial.
        if (!b || (b->lacks_ & Lacks) || !b->started_ || !eligible(*b)) continue;
        if constexpr (phase == 0)
            b->fixed_update();
        else if constexpr (phase == 1)
            b->update();
        else
            b->late_update();
    }
}

// One frame, in this order:
//  1. A synchronous scene load asked for during the previous frame (or a background load
//     ready to activate) takes effect: the old scene goes, the new one is created.
//  2. The clock: real frame time (capped at 1/3 s), game frame time = real x time scale.
//  3. Fixed steps of 0.02 s of game time, as many as the accumulated game time holds: each
//     starts what has not started, runs fixed_update on every behaviour, steps physics once
//     and delivers that step's trigger and contact callbacks.
//  4. start for behaviours that have not started, then update.
//  5. Timed sequences resume; delayed calls fall due; the main-thread queue is drained.
//  6. Background loads advance; late_update; destroyed objects go; the input's per-frame
//     marks clear; the preferences save when their changes are due.
// A behaviour enabled during a phase joins from the next phase on, so start never runs
// inside the call that activated it.
void Engine::frame(double real_dt) {
    // 1.
    if (pending_load_ >= 0) {
        // Cleared before building, so a load requested by the hooks of the new scene is kept for
        // the next frame.
        const int index = std::exchange(pending_load_, -1);
        const std::string name = build_scenes_[static_cast<std::size_t>(index)];
        std::string error;
        if (auto scene = build_scene(name, index, error))
            switch_to(std::move(scene));
        else
            log_.write(fmt::format("Scene '{}' could not be loaded: {}", name, error));
    } else {
        for (auto& op : async_loads_) {
            // Reached only when no synchronous load was waiting. One background load is activated
            // per frame; others that are ready stay queued.
            if (!op->activation_queued_) continue;
            switch_to(std::move(op->built_));
            op->done_ = true;
            op->progress_ = 1.0f;
            break;
        }
        std::erase_if(async_loads_, [](auto& op) { return op->done_; });
    }

    // 2.
    real_dt = std::clamp(real_dt, 0.0, Clock::kMaxDeltaTime);
    clock_.unscaled_delta_time_ = real_dt;
    // A real frame of 0.5 s is cut to a third of a second first, so at time scale 2 the game
    // advances by two thirds.
    clock_.delta_time_ = real_dt * clock_.time_scale_;
    // Advanced before the fixed steps, so time() inside a step already reads the end of the frame.
    clock_.time_ += clock_.delta_time_;
    clock_.real_time_ += real_dt;
    ++clock_.frame_count_;
    // Audio gets real time, so slowing or stopping the game clock does not affect what it is
    // given.
    audio_.advance(real_dt);

    // 3.
    clock_.fixed_accumulator_ += clock_.delta_time_;
    // The remainder is carried over: with 0.05 s gathered, two steps run and 0.01 s stays. At time
    // scale 1 the frame cap limits a frame to about 17 steps.
    while (clock_.fixed_accumulator_ + kTimeEpsilon >= Clock::kFixedDeltaTime) {
        clock_.fixed_accumulator_ -= Clock::kFixedDeltaTime;
        // While set, delta_time() returns the fixed step length, so code shared by both kinds of
        // update reads the right value.
        clock_.in_fixed_step_ = true;
        // Noted anew for each step, so a behaviour enabled in one step can start in the following
        // step of the same frame.
        phase_serial_ = enable_serial_;
        start_pending();
        run_phase<Behaviour::kLacksFixedUpdate>();
        if (physics_) {
            physics_->step(Clock::kFixedDeltaTime);
            physics_->dispatch_events();
        }
        clock_.in_fixed_step_ = false;
    }

    // 4.
    phase_serial_ = enable_serial_;
    start_pending();
    run_phase<Behaviour::kLacksUpdate>();

    // 5. Most frames have none of these: the empty lists are skipped here, not walked.
    if (!coroutines_.empty()) run_coroutines();
    if (!invokes_.empty()) run_invokes();
    drain_posted();

    // 6.
    if (!async_loads_.empty()) advance_async_loads();
    // No start pass precedes late_update: a behaviour first enabled during update or by a sequence
    // passes the serial test now, but waits for its start in the next frame.
    phase_serial_ = enable_serial_;
    run_phase<Behaviour::kLacksLateUpdate>();
    // Holes alone are reason enough, since behaviours can also die outside the destroy queues.
    if (!destroy_components_.empty() || !destroy_objects_.empty() || behaviours_holed_) flush_destroyed();
    input_.end_frame();
    prefs_.tick(clock_.real_time_);
}

}  // namespace kerb
