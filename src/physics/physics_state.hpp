#pragma once
// What the physics world keeps of each rigid body and collider it has held (physics layer
// only). The world owns these records and is the only one to write them; a component keeps a
// pointer to its own from its first time in the world until it is destroyed, and reads it.

#include <btBulletDynamicsCommon.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

class Rigidbody;
class PhysicsCollider;
struct ColliderState;

struct BodyState {
    Rigidbody* component = nullptr;
    btRigidBody* bullet = nullptr;              // the component's Bullet body, read every step
    std::unique_ptr<btCompoundShape> compound;  // when the body has more than one part
    std::vector<ColliderState*> solids;         // compound children, in child order
    std::vector<ColliderState*> triggers;       // trigger colliders riding on the body
    Vec3 com_applied{0, 0, 0};                  // centre of mass in the object's axes
    bool com_at_origin = true;                  // com_applied is exactly +0, +0, +0
    Vec3 scale_applied{1, 1, 1};                // object lossy scale (signed) the shapes were built for
    std::uint64_t synced_change = 0;            // transform chain stamp after the last sync
    std::uint32_t revision = 0;                 // bumped on every rebuild of shape or centre
    int tag = 0;                                // marks every Bullet object of the body
    std::size_t list_index = SIZE_MAX;          // position in the world's body list
    bool registered = false;
    bool in_world = false;                      // the Bullet body is in the Bullet world
    bool dirty = false;                         // shape or centre to rebuild before the step
    bool uses_compound = false;
};

struct ColliderState {
    PhysicsCollider* component = nullptr;
    BodyState* body = nullptr;                  // the body it is part of; nullptr: static
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> own;     // static and trigger colliders: their own object
    std::uint32_t id = 0;
    std::uint32_t serial = 0;                   // bumped on every removal from the world
    Vec3 scale{1, 1, 1};                        // scale the shape was built for
    Vec3 local_pos{0, 0, 0};                    // pose in the owning body's frame
    Quat local_rot{1, 0, 0, 0};
    int group = 0;                              // broadphase group of its own object
    std::size_t list_index = SIZE_MAX;          // position in the world's collider list
    bool registered = false;
    bool dirty = false;
    bool own_in_world = false;
    bool watching = false;                      // static: its transform tells the world of moves
};

}  // namespace kerb
