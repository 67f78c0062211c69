#pragma once
// One Bullet world per engine: fixed steps, the pose sync between bodies and transforms, the
// trigger and contact events, and ray queries.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/collider.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

class btDiscreteDynamicsWorld;
class btRigidBody;
class btCollisionObject;
class btActionInterface;
class btCollisionShape;

namespace kerb {

class Engine;
class GameObject;
class Transform;
class Rigidbody;
class PhysicsCollider;
class MeshCollider;
struct BodyState;
struct ColliderState;

/// What a ray hit.
struct RaycastHit {
    Collider* collider = nullptr;  ///< the collider hit
    Rigidbody* rigidbody = nullptr;  ///< its rigid body, nullptr for static colliders
    Vec3 point{0, 0, 0};           ///< world space
    Vec3 normal{0, 0, 0};          ///< surface normal at the point, unit length
    float distance = 0.0f;         ///< metres from the origin
};

/// Which colliders a ray may hit.
struct RaycastFilter {
    bool hit_triggers = false;         ///< trigger colliders count (default false)
    const Rigidbody* ignore = nullptr;  ///< every collider of this body is skipped
};

/// The physics world. Installed into the engine by `install_physics`; components reach it
/// through `physics_world(engine)`.
///
/// Each fixed step: structural changes (colliders and bodies enabled, disabled, reshaped)
/// are applied; kinematic bodies, static colliders and bodies moved by code take their
/// transforms' poses; Bullet steps once; dynamic bodies write their poses back; the overlaps
/// and contacts are compared with the previous step's and the enter, stay and exit events
/// are queued. `dispatch_events` then delivers them, to the collider's object and to its
/// rigid body's object when that is another one, each told the other collider. A collider
/// that leaves the world (disabled, deactivated, destroyed) drops its overlaps silently.
class PhysicsWorld : public PhysicsSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// World gravity, metres per second squared (default 0, -9.81, 0).
    Vec3 gravity() const { return gravity_; }
    void set_gravity(const Vec3& g);

    void step(double dt) override;
    void dispatch_events() override;

    /// The nearest collider along a ray from `origin` in direction `direction` (any length)
    /// within `max_distance` metres; nullopt when nothing is hit.
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float max_distance,
                                      const RaycastFilter& filter = {});

    /// Applies pending structural changes and pose changes made by code now (a step does it
    /// too). Queries call it themselves.
    void sync();

    /// Number of physics steps taken.
    std::uint64_t step_count() const { return step_count_; }
    /// Counts of what the world holds now (tests, benchmarks).
    std::size_t body_count() const { return bodies_.size(); }
    std::size_t collider_count() const { return colliders_.size(); }
    /// Overlaps and contacts found in the last step.
    std::size_t pair_count() const { return pairs_.size(); }

    // Physics layer: Bullet access for packages that add their own actions (the vehicle).
    btDiscreteDynamicsWorld& bullet() { return *dynamics_; }
    /// A fixed body with infinite mass standing in for static colliders where Bullet wants a
    /// rigid body (the vehicle's wheels on a static road).
    btRigidBody& fixed_body();
    /// The component a Bullet object belongs to: the collider hit on it, given the child
    /// index of a compound body (-1 for others); nullptr when not ours.
    PhysicsCollider* collider_of(const btCollisionObject* object, int child_index) const;
    /// Broadphase groups of the objects (for Bullet ray tests done by packages).
    static constexpr int kGroupDynamic = 1;
    static constexpr int kGroupKinematic = 2;
    static constexpr int kGroupStatic = 4;
    static constexpr int kGroupStaticTrigger = 8;
    static constexpr int kGroupBodyTrigger = 16;
    static constexpr int kSolidGroups = kGroupDynamic | kGroupKinematic | kGroupStatic;

    // Used by the components. The world keeps the record of each body and collider from its
    // first time in the world until the component is released; the component reads it.
    /// Puts a body in the world (a no-op when it is in already) and returns its record.
    BodyState& add_body(Rigidbody& body);
    void remove_body(BodyState& body);
    /// The component is going: out of the world, and its record is freed.
    void release_body(BodyState& body);
    void body_changed(BodyState& body);
    ColliderState& add_collider(PhysicsCollider& collider);
    void remove_collider(ColliderState& collider);
    void release_collider(ColliderState& collider);
    void collider_changed(ColliderState& collider);
    /// Puts the Bullet body into the world as it is now set (kinematic or dynamic).
    void readd_body(BodyState& body);
    /// A body was put somewhere by code: its riding triggers and bounds follow now.
    void body_moved(BodyState& body);
    /// Cleared when the world goes: components check it before they touch their records.
    const std::shared_ptr<LifeToken>& life_token() const { return life_; }

private:
    struct Bullet;
    enum class PairKind : std::uint8_t { trigger, collision };
    struct Pair {
        std::uint32_t a, b;  // collider ids, a < b
        ColliderState* ca;
        ColliderState* cb;
        PairKind kind;
        Vec3 point, normal;  // normal from b towards a
    };
    struct Event {
        ContactPhase phase;
        PairKind pair_kind;
        ColliderState* a;
        ColliderState* b;
        std::uint32_t serial_a, serial_b;
        Vec3 point, normal;
    };

    void flush_structure();
    void sync_poses();
    void write_back();
    void collect_pairs();
    void rebuild_body(BodyState& body);
    void settle_collider(ColliderState& collider);
    void add_own_object(ColliderState& collider);
    void remove_own_object(ColliderState& collider);
    void remove_body_from_bullet(BodyState& body);
    void forget_pairs(const ColliderState& collider);
    bool deliver(const Event& e, ColliderState& self, ColliderState& other);
    bool still_valid(const Event& e) const;
    ColliderState* part_of(const btCollisionObject* object, int child_index) const;
    ColliderState* state_of(const PhysicsCollider* collider) const;
    BodyState* state_of(const Rigidbody* body) const;

    Engine* engine_;
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::unique_ptr<Bullet> bullet_;
    btDiscreteDynamicsWorld* dynamics_ = nullptr;
    std::uint64_t step_count_ = 0;
    std::uint32_t next_collider_id_ = 1;

    std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
    std::unordered_map<const Rigidbody*, std::unique_ptr<BodyState>> body_states_;
    std::unordered_map<const PhysicsCollider*, std::unique_ptr<ColliderState>> collider_states_;
    std::vector<std::unique_ptr<ColliderState>> retired_colliders_;  // until this step's events are done
    std::vector<BodyState*> bodies_;           // in the world now
    std::vector<ColliderState*> colliders_;    // in the world now
    std::vector<ColliderState*> dirty_colliders_;
    std::vector<BodyState*> dirty_bodies_;
    std::vector<ColliderState*> mesh_colliders_;
    // Static colliders follow their transforms only when the engine marks them moved.
    void move_static_colliders();
    std::vector<Transform*> moved_;                 // kept to reuse their storage
    std::vector<ColliderState*> moved_statics_;
    std::vector<std::unique_ptr<btCollisionShape>> retired_shapes_;

    std::vector<Pair> pairs_;       // this step's overlaps and contacts, sorted by (a, b)
    std::vector<Pair> scratch_;     // the previous step's while the new list is built
    std::vector<Event> events_;
    bool dispatching_ = false;
    bool in_step_ = false;
};

/// The engine's physics world, or nullptr when physics is not installed.
PhysicsWorld* physics_world(Engine& engine);

}  // namespace kerb
