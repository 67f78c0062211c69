#pragma once
// Components and behaviours. The life cycle is the engine's contract:
//   awake        once, when the object is first active in the hierarchy
//   on_enable    each time the component becomes enabled and active
//   on_disable   each time it stops being so
//   start        once, before the first update or fixed_update, never inside the call that
//                activated it
//   on_destroy   last
// When a scene is created every active object's behaviours get awake and on_enable before
// any start. The frame order is written above Engine::frame.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class Engine;
class GameObject;
class Transform;
class Collider;
struct Collision;
struct PointerEvent;
struct TypeInfo;

/// Anything attached to a scene object. Owned by its object.
class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& object() const { return *object_; }
    // Inline (defined in object.hpp, which every caller includes): behaviours ask for these
    // on every step.
    inline Engine& engine() const;
    inline Transform& transform() const;

    /// Enabled flag of its own (default true). Changing it runs on_enable/on_disable when the
    /// object is active in the hierarchy.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    /// Enabled, and its object active in the hierarchy.
    bool is_active_and_enabled() const;

    /// The registered type of this component (nullptr for unregistered test types).
    const TypeInfo* type_info() const;
    const std::shared_ptr<LifeToken>& life_token() const { return life_; }
    /// Whether this is a Behaviour (see `as_behaviour`).
    bool is_behaviour() const { return is_behaviour_; }
    /// True once destroyed (the object still exists until the end of the frame).
    bool destroyed() const { return !life_->alive; }

    // Life-cycle hooks, called by the engine only.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}

private:
    friend class GameObject;
    friend class Engine;
    friend class Behaviour;
    GameObject* object_ = nullptr;
    std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
    mutable const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enable_state_ = false;  // on_enable delivered and on_disable not yet
    bool destroy_pending_ = false;
    // Set by Behaviour's constructor: contact dispatch asks this of every component of both
    // objects of every contact, and a dynamic_cast there was a measurable part of a step.
    bool is_behaviour_ = false;
};

/// A component with per-frame hooks, timed sequences and delayed calls: the base of every
/// game behaviour.
class Behaviour : public Component {
public:
    Behaviour() { is_behaviour_ = true; }
    ~Behaviour() override;

    virtual void start() {}
    /// Per-frame hooks. The base versions do nothing and tell the engine so, which then stops
    /// calling that hook on this behaviour: an override must not call the base version.
    virtual void update();
    virtual void fixed_update();
    virtual void late_update();

    /// Trigger callbacks: `other` is the other collider of the pair.
    virtual void on_trigger_enter(Collider& /*other*/) {}
    virtual void on_trigger_stay(Collider& /*other*/) {}
    virtual void on_trigger_exit(Collider& /*other*/) {}
    /// Contact callbacks between non-trigger colliders.
    virtual void on_collision_enter(const Collision& /*collision*/) {}
    virtual void on_collision_stay(const Collision& /*collision*/) {}
    virtual void on_collision_exit(const Collision& /*collision*/) {}

    /// The application went to the background (`paused` true: its window lost the focus, the
    /// phone app was left) or came back (false). Sent by the host between frames, once per
    /// change, to every enabled behaviour of an active object.
    virtual void on_application_pause(bool /*paused*/) {}

    /// Pointer events on the behaviour's UI widget. A behaviour that wants them returns true
    /// from `handles_pointer`.
    virtual bool handles_pointer() const { return false; }
    virtual void on_pointer_down(const PointerEvent& /*event*/) {}
    virtual void on_drag(const PointerEvent& /*event*/) {}
    virtual void on_pointer_up(const PointerEvent& /*event*/) {}
    virtual void on_pointer_click(const PointerEvent& /*event*/) {}

    /// Runs `task` at once up to its first wait and keeps it until it ends. Deactivating the
    /// object stops it (a running step finishes); disabling the behaviour does not; destroying
    /// does. Returns 0 when the task was empty or ended at once.
    CoroutineId start_coroutine(Task task);
    void stop_coroutine(CoroutineId id);
    void stop_all_coroutines();

    /// Calls the operation named `op` (no argument) after `delay` seconds of game time.
    /// Keeps firing while the behaviour is disabled or its object inactive; ends when it is
    /// destroyed.
    void invoke(std::string_view op, double delay);
    /// Calls `op` after `delay`, then every `rate` seconds of game time.
    void invoke_repeating(std::string_view op, double delay, double rate);
    /// Cancels the delayed calls of `op`, or all of this behaviour's when `op` is empty.
    void cancel_invoke(std::string_view op = {});
    bool is_invoking(std::string_view op = {}) const;

    bool started() const { return started_; }

private:
    friend class Engine;
    // The frame phases the engine walks, one bit each in `lacks_`.
    enum : std::uint8_t { kLacksFixedUpdate = 1, kLacksUpdate = 2, kLacksLateUpdate = 4 };
    void lacks_hook(std::uint8_t bit);
    bool started_ = false;
    std::uint8_t lacks_ = 0;  // hooks found not overridden: the engine skips them
    std::uint64_t enable_serial_ = 0;  // when it last became enabled and active
    std::size_t list_index_ = SIZE_MAX;  // position in the engine's behaviour list
};

/// The component as a behaviour, or nullptr when it is not one: the cheap dynamic_cast.
inline Behaviour* as_behaviour(Component& c) { return c.is_behaviour() ? static_cast<Behaviour*>(&c) : nullptr; }

}  // namespace kerb
