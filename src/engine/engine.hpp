#pragma once
// The engine: scene objects in their scenes, the frame loop, the clock, timed sequences and
// delayed calls, scene loading, and the services behaviours reach through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/audio.hpp"
#include "engine/clock.hpp"
#include "engine/collider.hpp"
#include "engine/component.hpp"
#include "engine/host.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/scene.hpp"
#include "engine/task.hpp"
#include "engine/ui.hpp"

namespace kerb {

/// Builds a scene's objects: by code (tests) or from data. Returns false with a message
/// when the scene cannot be built; the engine then discards whatever was made.
using SceneBuilder = std::function<bool(Engine&, Scene&, std::string& error)>;

struct EngineConfig {
    std::uint64_t seed = 1;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Services.
    TypeRegistry& registry() { return registry_; }
    const TypeRegistry& registry() const { return registry_; }
    Log& log() { return log_; }
    Prefs& prefs() { return prefs_; }
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    AudioSystem& audio() { return audio_; }
    UiSystem& ui() { return ui_; }
    Host& host() { return host_; }
    /// The watched transforms that moved since the physics world last read them.
    MovedTransforms& moved_transforms() { return moved_transforms_; }

    /// Class-wide values of a game class, living as long as this engine: `instance`
    /// pointers, shared counters. Created on first use.
    template <class T>
    T& statics() {
        auto& slot = statics_[typeid(T)];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

    // Objects.
    /// Creates an object under `parent`, or as a root of the scene being built (inside a scene
    /// builder) or else of the active scene. Its life cycle starts at once when its scene is live.
    GameObject& create_object(std::string name, GameObject* parent = nullptr);
    /// Destroys an object and its children at the end of the frame.
    void destroy(GameObject& object);
    /// Destroys one component at the end of the frame.
    void destroy(Component& component);
    /// Keeps a root object (or the root of an object) across every later scene load.
    void dont_destroy_on_load(GameObject& object);

    // Finding: active objects only, in the active scene then the objects kept across loads.
    /// By name; "a/b" starts at a root named a and walks down through active children.
    GameObject* find(std::string_view name_or_path);
    GameObject* find_with_tag(std::string_view tag);
    std::vector<GameObject*> find_objects_with_tag(std::string_view tag);
    template <class T>
    T* find_object_of_type() {
        T* found = nullptr;
        visit_objects(false, [&](GameObject& o) {
            if (!found) found = o.get_component<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> find_objects_of_type() {
        std::vector<T*> out;
        visit_objects(false, [&](GameObject& o) {
            for (T* t : o.get_components<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    /// Walks every object in hierarchy order (active scene first, then the kept objects),
    /// inactive ones too when asked; `fn` returns false to stop.
    void visit_objects(bool include_inactive, const std::function<bool(GameObject&)>& fn);

    // Operations by name.
    /// Calls a registered operation of a component. False (and a log line) when the type has
    /// no such operation or the argument does not fit.
    bool call(Component& target, std::string_view op, const Value& argument = {});
    /// Calls `op` on every behaviour of the object that has it (a named message).
    void send_message(GameObject& target, std::string_view op, const Value& argument = {});
    /// Runs an action list: each action's operation on the target's component of its type.
    void run_actions(const ActionList& actions);

    // Scenes.
    /// The build's scene list, position 0 first.
    void set_build_scenes(std::vector<std::string> names) { build_scenes_ = std::move(names); }
    const std::vector<std::string>& build_scenes() const { return build_scenes_; }
    /// Builds scenes by name from code (tests, placeholders); checked before the loader.
    void register_scene(std::string name, SceneBuilder builder) { scene_builders_[std::move(name)] = std::move(builder); }
    /// Builds every other scene (the data loader).
    void set_scene_loader(SceneBuilder loader) { scene_loader_ = std::move(loader); }
    /// The scene being played (nullptr before the first load).
    Scene* active_scene() { return active_scene_.get(); }
    /// The scene of the objects kept across loads.
    Scene& kept_scene() { return *kept_scene_; }
    /// Synchronous load by name or build position; takes effect at the start of the next
    /// frame. A name the build does not hold is logged and ignored.
    void load_scene(std::string_view name);
    void load_scene(int build_index);
    /// Background load; see AsyncLoad. Unknown names are logged and give a load that is done
    /// at once and changes nothing.
    std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
    std::shared_ptr<AsyncLoad> load_scene_async(int build_index);
    /// A background load is under way: its frames show a loading screen, a time for work
    /// done ahead of what the next scene will need.
    bool loading_in_background() const { return !async_loads_.empty(); }
    /// Loads a scene right now, outside the frame loop (start-up, tests). False if it failed.
    bool load_scene_now(std::string_view name);
    /// Build position of a scene name, or -1.
    int build_index_of(std::string_view name) const;

    // Physics.
    void set_physics(std::unique_ptr<PhysicsSystem> physics);
    PhysicsSystem* physics() { return physics_.get(); }
    /// Delivers the trigger callback of `phase` to the enabled behaviours of `receiver`,
    /// telling them `other`.
    void send_trigger(ContactPhase phase, GameObject& receiver, Collider& other);
    /// Delivers the contact callback of `phase` to the enabled behaviours of `receiver`.
    void send_collision(ContactPhase phase, GameObject& receiver, const Collision& collision);

    // The application.
    /// The host says the application went to the background (true) or came back (false):
    /// `on_application_pause` reaches every enabled behaviour of an active object, in creation
    /// order. Telling the state it is already in does nothing. Call between frames.
    void set_application_paused(bool paused);
    /// In the background, as the host last said (default false).
    bool application_paused() const { return application_paused_; }

    // Threads.
    /// Queues work for the main thread; drained once a frame (step 5). Safe from any thread.
    void post(std::function<void()> work);

    /// Runs one frame of `real_dt` seconds of real time.
    void frame(double real_dt);
    /// Ends the run: saves the preferences.
    void shutdown();

    /// Number of behaviours the frame loop walks (benchmarks, tests).
    std::size_t behaviour_count() const;

private:
    // The hooks objects, components and behaviours call from their own methods; nothing
    // else may drive the life cycle, so only those three classes reach them.
    friend class GameObject;
    friend class Component;
    friend class Behaviour;
    CoroutineId start_coroutine(Behaviour& owner, Task task);
    void stop_coroutine(Behaviour& owner, CoroutineId id);
    void stop_coroutines(Behaviour& owner);
    void add_invoke(Behaviour& owner, std::string_view op, double delay, double rate);
    void cancel_invoke(Behaviour& owner, std::string_view op);
    bool is_invoking(const Behaviour& owner, std::string_view op) const;
    void component_enabled_changed(Component& c);
    void object_active_changed(GameObject& o);
    void component_attached(Component& c);
    // A behaviour is going away: its list slot, sequences and delayed calls go with it.
    void forget_behaviour(Behaviour& b);

    struct CoroutineRec {
        Behaviour* owner;
        Task::Handle handle;
        CoroutineId id;
        std::uint64_t resume_frame = 0;
        double resume_game = 0, resume_real = 0;
        bool cancelled = false, running = false;
    };
    struct InvokeRec {
        Behaviour* owner;
        std::string op;
        std::uint64_t min_frame;
        double due, rate;
        bool cancelled = false;
    };
    void activate(GameObject& o);
    void deactivate(GameObject& o);
    void enable_component(Component& c);
    void disable_component(Component& c);
    void awake_component(Component& c);
    void destroy_now(GameObject& o);
    void destroy_component_now(Component& c);
    void resume(CoroutineRec& rec);
    void schedule(CoroutineRec& rec);
    void run_coroutines();
    void run_invokes();
    void drain_posted();
    void advance_async_loads();
    void flush_destroyed();
    void switch_to(std::unique_ptr<Scene> scene);
    std::unique_ptr<Scene> build_scene(const std::string& name, int index, std::string& error);
    bool eligible(const Behaviour& b) const;
    template <class Arg>
    void dispatch_contact(GameObject& receiver, void (Behaviour::*handler)(Arg), Arg argument);
    void start_pending();
    void compact_behaviours();
    void rebuild_phase_lists();
    template <std::uint8_t Lacks>
    void run_phase();

    TypeRegistry registry_;
    MovedTransforms moved_transforms_;  // before the scenes: objects unwatch as they go
    Log log_;
    Prefs prefs_{log_};
    Clock clock_;
    Random random_;
    Input input_;
    AudioSystem audio_;
    UiSystem ui_{*this};
    Host host_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;

    std::vector<std::string> build_scenes_;
    std::map<std::string, SceneBuilder, std::less<>> scene_builders_;
    SceneBuilder scene_loader_;
    std::unique_ptr<Scene> active_scene_;
    std::unique_ptr<Scene> kept_scene_;
    Scene* building_ = nullptr;
    int pending_load_ = -1;
    std::vector<std::shared_ptr<AsyncLoad>> async_loads_;

    std::unique_ptr<PhysicsSystem> physics_;
    bool application_paused_ = false;

    std::vector<Behaviour*> behaviours_;  // creation order; nullptr where destroyed
    bool behaviours_holed_ = false;       // some slot is nullptr
    // Per frame phase (fixed_update, update, late_update), the indices in `behaviours_` of
    // those that may have the hook, ascending: most behaviours have one hook or none.
    std::vector<std::uint32_t> phase_lists_[3];
    bool phase_lists_stale_ = true;       // a behaviour came, the list moved, or a hook was found missing
    bool unstarted_ = false;              // some enabled behaviour has not started
    std::uint64_t enable_serial_ = 0;
    std::uint64_t phase_serial_ = 0;
    std::vector<std::unique_ptr<CoroutineRec>> coroutines_;
    CoroutineId next_coroutine_ = 1;
    std::vector<InvokeRec> invokes_;
    std::vector<Ref<GameObject>> destroy_objects_;
    std::vector<Ref<Component>> destroy_components_;

    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> draining_;  // kept to reuse its storage
};

}  // namespace kerb
