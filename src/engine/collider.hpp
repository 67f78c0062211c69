#pragma once
// What the engine knows of colliders and physics: enough to deliver trigger and contact
// callbacks. The physics layer supplies the shapes and the world.

#include <cstdint>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

class Rigidbody;

/// Base of every collider shape.
class Collider : public Component {
public:
    /// Trigger volumes report overlaps and do not push (default false).
    bool is_trigger() const { return is_trigger_; }
    void set_is_trigger(bool t) {
        is_trigger_ = t;
        shape_changed();
    }
    /// Offset of the shape from the object, in its local axes (default 0).
    Vec3 center() const { return center_; }
    void set_center(const Vec3& c) {
        center_ = c;
        shape_changed();
    }

protected:
    /// Physics rebuilds its shape when a property changes.
    virtual void shape_changed() {}

private:
    bool is_trigger_ = false;
    Vec3 center_{0, 0, 0};
};

/// Where a trigger overlap or a contact stands after a physics step: begun in it, lasting
/// through it, or ended in it.
enum class ContactPhase : std::uint8_t { enter, stay, exit };

/// A contact between two non-trigger colliders, as seen from one side.
struct Collision {
    Collider* collider = nullptr;      ///< the other collider
    GameObject* object = nullptr;      ///< the other collider's object
    Vec3 point{0, 0, 0};               ///< a contact point, world space
    Vec3 normal{0, 0, 0};              ///< from the other object towards this one
    Vec3 relative_velocity{0, 0, 0};   ///< metres per second
};

/// The physics world as the frame loop sees it.
class PhysicsSystem {
public:
    virtual ~PhysicsSystem() = default;
    /// One fixed step of `dt` seconds.
    virtual void step(double dt) = 0;
    /// Trigger and contact callbacks collected in the last step.
    virtual void dispatch_events() = 0;
};

}  // namespace kerb
