#pragma once
// A patch of the screen that turns pointer drags into a per-frame pointer axis: what the
// garage's turning bus and orbit camera read, with listeners for a drag and its end.

#include <functional>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

struct PointerEvent;

/// Axis units per canvas unit of pointer travel: a drag across the whole 1280-unit canvas
/// reads as 128 units of axis, summed over its frames.
inline constexpr float kPointerAxisPerUnit = 0.1f;

/// Placed on a UI widget that catches the pointer (an Image, transparent if need be).
class DragArea : public Behaviour {
public:
    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& event) override;
    void on_drag(const PointerEvent& event) override;
    void on_pointer_up(const PointerEvent& event) override;
    /// Forgets this frame's travel, once every behaviour has read it.
    void late_update() override;
    void on_disable() override;

    /// The pointer's travel during this frame, in axis units (x right, y up); 0 when no pointer
    /// that pressed here moved.
    Vec2 pointer_axis() const { return travel_ * kPointerAxisPerUnit; }
    /// A pointer that pressed here is still down.
    bool held() const { return held_; }

    /// Called on every drag event; `owner` keys the listener for removal.
    void add_drag_listener(const void* owner, std::function<void()> listener);
    /// Called when a pointer that pressed here is let go (or the area goes away under it).
    void add_end_drag_listener(const void* owner, std::function<void()> listener);
    void remove_listeners(const void* owner);

private:
    struct Listener {
        const void* owner;
        std::function<void()> call;
    };
    void end_drag();
    static void notify(const std::vector<Listener>& listeners);
    Vec2 travel_{0, 0};
    bool held_ = false;
    std::vector<Listener> on_drag_, on_end_;
};

}  // namespace kerb
