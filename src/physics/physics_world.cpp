#include "physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include "engine/engine.hpp"
#include "engine/mesh.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/colliders.hpp"
#include "physics/physics_collider.hpp"
#include "physics/physics_state.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {

// Solid contacts count while the surfaces are this close (metres): resting contacts hover
// around zero distance and would otherwise flicker between enter and exit.
constexpr btScalar kContactSlop = 0.01f;
// Trigger overlaps need a real penetration: Bullet keeps manifold points up to its breaking
// threshold apart, and its pair lists are only bounding-box overlaps.
constexpr btScalar kTriggerDepth = 0.0f;

constexpr int kAllGroups = PhysicsWorld::kGroupDynamic | PhysicsWorld::kGroupKinematic | PhysicsWorld::kGroupStatic |
                           PhysicsWorld::kGroupStaticTrigger | PhysicsWorld::kGroupBodyTrigger;

// Who meets whom. Kinematic bodies and static colliders never touch each other; triggers
// meet everything that moves, and triggers riding on bodies meet static colliders too.
int mask_of(int group) {
    switch (group) {
        case PhysicsWorld::kGroupDynamic: return kAllGroups;
        case PhysicsWorld::kGroupKinematic:
            return PhysicsWorld::kGroupDynamic | PhysicsWorld::kGroupStaticTrigger | PhysicsWorld::kGroupBodyTrigger;
        case PhysicsWorld::kGroupStatic: return PhysicsWorld::kGroupDynamic | PhysicsWorld::kGroupBodyTrigger;
        case PhysicsWorld::kGroupStaticTrigger:
            return PhysicsWorld::kGroupDynamic | PhysicsWorld::kGroupKinematic | PhysicsWorld::kGroupBodyTrigger;
        case PhysicsWorld::kGroupBodyTrigger: return kAllGroups;
        default: return 0;
    }
}

// User index of our Bullet objects: what the user pointer is.
constexpr int kUserBody = 1;
constexpr int kUserCollider = 2;

// Group and mask test, plus: the parts of one rigid body never meet each other (a bus's own
// trigger inside its hull). Objects of a body carry its tag in user index 2.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const int b0 = static_cast<const btCollisionObject*>(p0->m_clientObject)->getUserIndex2();
        const int b1 = static_cast<const btCollisionObject*>(p1->m_clientObject)->getUserIndex2();
        return b0 == 0 || b0 != b1;
    }
};

struct Pose {
    Vec3 p;
    Quat q;
};

Pose world_pose(const GameObject& o) { return {o.transform().position(), o.transform().rotation()}; }

// Where Bullet holds the body: its centre of mass in the world. Turning a centre of exactly
// +0 gives +0, so adding it is all that is left to do, with the same bits as the full sum.
btTransform body_transform(const Pose& pose, const BodyState& b) {
    const Vec3 origin = b.com_at_origin ? pose.p + Vec3(0.0f) : pose.p + pose.q * b.com_applied;
    return to_bt(origin, pose.q);
}

}  // namespace

struct PhysicsWorld::Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btRigidBody fixed{btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr)};
    btEmptyShape empty;  // the shape of a body without solid colliders, or out of the world
    PairFilter filter;
    int next_body_tag = 1;
};

PhysicsWorld* physics_world(Engine& engine) { return dynamic_cast<PhysicsWorld*>(engine.physics()); }

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(&engine), bullet_(std::make_unique<Bullet>()) {
    dynamics_ = &bullet_->world;
    dynamics_->setGravity(to_bt(gravity_));
    // Static colliders sleep; only what moves needs its bounds refreshed each step.
    dynamics_->setForceUpdateAllAabbs(false);
    // Moving bounds are stretched ahead by half their size: a body moving steadily re-enters
    // the broadphase tree every few steps instead of every step.
    bullet_->broadphase.setVelocityPrediction(1.0f);
    dynamics_->getPairCache()->setOverlapFilterCallback(&bullet_->filter);
}

PhysicsWorld::~PhysicsWorld() {
    // Components normally leave before the world goes (the engine tears scenes down first);
    // whatever is still here is taken out so that Bullet frees nothing it does not own, and
    // the components see through the life token that their records went with the world.
    life_->alive = false;
    while (!colliders_.empty()) remove_collider(*colliders_.back());
    while (!bodies_.empty()) remove_body(*bodies_.back());
    for (int i = dynamics_->getNumCollisionObjects() - 1; i >= 0; --i) dynamics_->removeCollisionObject(dynamics_->getCollisionObjectArray()[i]);
}

btRigidBody& PhysicsWorld::fixed_body() { return bullet_->fixed; }

void PhysicsWorld::set_gravity(const Vec3& g) {
    gravity_ = g;
    dynamics_->setGravity(to_bt(g));
    for (BodyState* b : bodies_) b->component->apply_motion_settings();
}

// ---- membership ----

BodyState& PhysicsWorld::add_body(Rigidbody& component) {
    auto& slot = body_states_[&component];
    if (!slot) {
        slot = std::make_unique<BodyState>();
        slot->component = &component;
        slot->bullet = component.bullet_body();
        slot->tag = bullet_->next_body_tag++;
    }
    BodyState& b = *slot;
    if (b.registered) return b;
    b.registered = true;
    b.list_index = bodies_.size();
    bodies_.push_back(&b);
    btRigidBody& rb = *component.bullet_body();
    rb.setUserPointer(&b);
    rb.setUserIndex(kUserBody);
    rb.setUserIndex2(b.tag);
    body_changed(b);
    // Colliders below it may have been static or part of a body further up.
    std::vector<GameObject*> stack{&component.object()};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (auto& comp : o->components())
            if (ColliderState* c = state_of(dynamic_cast<PhysicsCollider*>(comp.get())); c && c->registered) collider_changed(*c);
        for (auto& ch : o->children()) stack.push_back(ch.get());
    }
    return b;
}

void PhysicsWorld::remove_body(BodyState& b) {
    if (!b.registered) return;
    remove_body_from_bullet(b);
    // Leaving the world stops it: a bus hidden while moving comes back standing still.
    btRigidBody& rb = *b.component->bullet_body();
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    // Out of the world it holds none of its colliders' shapes, which may go before it comes
    // back; it gets a new shape when it does.
    rb.setCollisionShape(&bullet_->empty);
    if (b.compound) retired_shapes_.push_back(std::move(b.compound));
    b.uses_compound = false;
    // Its colliders stay, as static ones, but their overlaps went with the body: silently,
    // as when they leave themselves.
    for (ColliderState* c : b.solids) {
        forget_pairs(*c);
        c->body = nullptr;
        collider_changed(*c);
    }
    for (ColliderState* c : b.triggers) {
        forget_pairs(*c);
        remove_own_object(*c);
        c->body = nullptr;
        collider_changed(*c);
    }
    b.solids.clear();
    b.triggers.clear();
    std::erase(dirty_bodies_, &b);
    b.dirty = false;
    const std::size_t i = b.list_index;
    bodies_[i] = bodies_.back();
    bodies_[i]->list_index = i;
    bodies_.pop_back();
    b.list_index = SIZE_MAX;
    b.registered = false;
}

void PhysicsWorld::release_body(BodyState& b) {
    remove_body(b);
    body_states_.erase(b.component);
}

void PhysicsWorld::body_changed(BodyState& b) {
    if (!b.registered || b.dirty) return;
    b.dirty = true;
    dirty_bodies_.push_back(&b);
}

void PhysicsWorld::readd_body(BodyState& b) {
    if (!b.in_world) return;
    remove_body_from_bullet(b);
    Rigidbody& component = *b.component;
    btRigidBody& rb = *component.bullet_body();
    // A switch either way starts from rest at the transform's pose.
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    const Pose pose = world_pose(component.object());
    rb.setCenterOfMassTransform(body_transform(pose, b));
    b.synced_change = chain_stamp(component.object());
    component.apply_motion_settings();
    const int group = b.solids.empty() ? 0 : (component.is_kinematic() ? kGroupKinematic : kGroupDynamic);
    dynamics_->addRigidBody(&rb, group, mask_of(group));
    rb.forceActivationState(DISABLE_DEACTIVATION);
    b.in_world = true;
}

void PhysicsWorld::remove_body_from_bullet(BodyState& b) {
    if (!b.in_world) return;
    dynamics_->removeRigidBody(b.component->bullet_body());
    b.in_world = false;
}

ColliderState& PhysicsWorld::add_collider(PhysicsCollider& component) {
    auto& slot = collider_states_[&component];
    if (!slot) {
        slot = std::make_unique<ColliderState>();
        slot->component = &component;
        slot->id = next_collider_id_++;
    }
    ColliderState& c = *slot;
    if (c.registered) return c;
    c.registered = true;
    c.list_index = colliders_.size();
    colliders_.push_back(&c);
    if (dynamic_cast<MeshCollider*>(&component)) mesh_colliders_.push_back(&c);
    collider_changed(c);
    return c;
}

void PhysicsWorld::remove_collider(ColliderState& c) {
    if (!c.registered) return;
    forget_pairs(c);
    remove_own_object(c);
    if (BodyState* b = c.body) {
        std::erase(b->solids, &c);
        std::erase(b->triggers, &c);
        body_changed(*b);
        c.body = nullptr;
    }
    // The old body's compound may still point at the shape until it is rebuilt.
    if (c.shape) retired_shapes_.push_back(std::move(c.shape));
    if (c.dirty) std::erase(dirty_colliders_, &c);
    c.dirty = false;
    std::erase(mesh_colliders_, &c);
    const std::size_t i = c.list_index;
    colliders_[i] = colliders_.back();
    colliders_[i]->list_index = i;
    colliders_.pop_back();
    c.list_index = SIZE_MAX;
    c.registered = false;
    ++c.serial;
}

void PhysicsWorld::release_collider(ColliderState& c) {
    remove_collider(c);
    // Its own Bullet object goes with the record, and may still be named by this step's
    // events: the record lives on until the next step clears the retired ones.
    auto it = collider_states_.find(c.component);
    if (it == collider_states_.end()) return;
    it->second->component = nullptr;
    retired_colliders_.push_back(std::move(it->second));
    collider_states_.erase(it);
}

void PhysicsWorld::collider_changed(ColliderState& c) {
    if (!c.registered || c.dirty) return;
    c.dirty = true;
    dirty_colliders_.push_back(&c);
}

ColliderState* PhysicsWorld::state_of(const PhysicsCollider* component) const {
    if (!component) return nullptr;
    auto it = collider_states_.find(component);
    return it == collider_states_.end() ? nullptr : it->second.get();
}

BodyState* PhysicsWorld::state_of(const Rigidbody* component) const {
    if (!component) return nullptr;
    auto it = body_states_.find(component);
    return it == body_states_.end() ? nullptr : it->second.get();
}

void PhysicsWorld::forget_pairs(const ColliderState& c) {
    const std::uint32_t id = c.id;
    std::erase_if(pairs_, [id](const Pair& p) { return p.a == id || p.b == id; });
}

// ---- structure ----

void PhysicsWorld::remove_own_object(ColliderState& c) {
    if (c.own && c.own_in_world) dynamics_->removeCollisionObject(c.own.get());
    c.own_in_world = false;
    if (c.watching) {
        c.component->object().transform().unwatch();
        c.watching = false;
    }
}

void PhysicsWorld::add_own_object(ColliderState& c) {
    PhysicsCollider& component = *c.component;
    if (!c.own) {
        c.own = std::make_unique<btCollisionObject>();
        c.own->setUserPointer(&c);
        c.own->setUserIndex(kUserCollider);
    }
    btCollisionObject& o = *c.own;
    o.setCollisionShape(c.shape.get());
    int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                          btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (c.body) {
        // A trigger riding on a body: placed from the body before every step.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.group = kGroupBodyTrigger;
        o.setUserIndex2(c.body->tag);
        const btTransform body = c.body->component->bullet_body()->getCenterOfMassTransform();
        o.setWorldTransform(body * to_bt(c.local_pos, c.local_rot));
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (component.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.group = component.is_trigger() ? kGroupStaticTrigger : kGroupStatic;
        o.setUserIndex2(0);
        const Pose pose = world_pose(component.object());
        o.setWorldTransform(to_bt(pose.p + pose.q * (component.center() * c.scale), pose.q));
        // Code may move it (or an object above it) later: the transform tells us when.
        component.object().transform().watch();
        c.watching = true;
    }
    o.setCollisionFlags(flags);
    dynamics_->addCollisionObject(&o, c.group, mask_of(c.group));
    // Riding triggers stay awake so their bounds follow the body; static ones sleep.
    o.forceActivationState(c.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    c.own_in_world = true;
}

void PhysicsWorld::settle_collider(ColliderState& c) {
    PhysicsCollider& component = *c.component;
    remove_own_object(c);
    if (BodyState* old = c.body) {
        std::erase(old->solids, &c);
        std::erase(old->triggers, &c);
        body_changed(*old);
        remove_body_from_bullet(*old);
    }
    // The nearest body up the parent chain that is in the world.
    c.body = nullptr;
    for (const GameObject* o = &component.object(); o && !c.body; o = o->parent())
        for (auto& comp : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && !rb->destroyed()) {
                if (BodyState* b = state_of(rb); b && b->registered) {
                    c.body = b;
                    break;
                }
            }
    if (c.shape) retired_shapes_.push_back(std::move(c.shape));
    c.scale = abs_scale(component.object());
    c.shape = component.create_shape(c.scale);
    if (BodyState* b = c.body) {
        (component.is_trigger() ? b->triggers : b->solids).push_back(&c);
        body_changed(*b);
        remove_body_from_bullet(*b);
    } else {
        add_own_object(c);
    }
}

void PhysicsWorld::flush_structure() {
    if (dirty_colliders_.empty() && dirty_bodies_.empty()) {
        retired_shapes_.clear();
        return;
    }
    // Colliders first: they decide which bodies need new shapes. Settling may mark more
    // bodies dirty, never more colliders.
    for (std::size_t i = 0; i < dirty_colliders_.size(); ++i) {
        ColliderState& c = *dirty_colliders_[i];
        c.dirty = false;
        settle_collider(c);
    }
    dirty_colliders_.clear();
    for (std::size_t i = 0; i < dirty_bodies_.size(); ++i) {
        BodyState& b = *dirty_bodies_[i];
        b.dirty = false;
        rebuild_body(b);
    }
    dirty_bodies_.clear();
    retired_shapes_.clear();
}

void PhysicsWorld::rebuild_body(BodyState& b) {
    remove_body_from_bullet(b);
    for (ColliderState* c : b.triggers) remove_own_object(*c);
    Rigidbody& component = *b.component;
    GameObject& obj = component.object();
    const Pose root = world_pose(obj);
    const Quat inv_root = glm::inverse(root.q);

    // Each collider's pose in the object's axes.
    struct Part {
        Vec3 p;
        Quat q;
    };
    std::vector<Part> solid_parts;
    solid_parts.reserve(b.solids.size());
    Vec3 weighted(0.0f);
    float total = 0.0f;
    for (ColliderState* c : b.solids) {
        const Pose cp = world_pose(c->component->object());
        const Vec3 centre = cp.p + cp.q * (c->component->center() * c->scale);
        Part part{inv_root * (centre - root.p), glm::normalize(inv_root * cp.q)};
        solid_parts.push_back(part);
        const float v = c->component->volume(c->scale);
        weighted += part.p * v;
        total += v;
    }
    Vec3 com(0.0f);
    if (component.center_of_mass_set()) {
        com = component.center_of_mass();
    } else if (!solid_parts.empty()) {
        if (total > 1e-9f) {
            com = weighted / total;
        } else {
            for (const Part& p : solid_parts) com += p.p;
            com /= static_cast<float>(solid_parts.size());
        }
    }
    b.com_applied = com;
    b.com_at_origin = com == Vec3(0.0f) && !std::signbit(com.x) && !std::signbit(com.y) && !std::signbit(com.z);

    btCollisionShape* shape = &bullet_->empty;
    std::unique_ptr<btCompoundShape> old_compound = std::move(b.compound);
    b.uses_compound = false;
    if (b.solids.size() == 1 && glm::length(solid_parts[0].p - com) < 1e-5f &&
        std::abs(std::abs(solid_parts[0].q.w) - 1.0f) < 1e-6f) {
        shape = b.solids[0]->shape.get();
    } else if (!b.solids.empty()) {
        b.compound = std::make_unique<btCompoundShape>(b.solids.size() > 8);
        for (std::size_t i = 0; i < b.solids.size(); ++i)
            b.compound->addChildShape(to_bt(solid_parts[i].p - com, solid_parts[i].q), b.solids[i]->shape.get());
        shape = b.compound.get();
        b.uses_compound = true;
    }
    btRigidBody& rb = *component.bullet_body();
    rb.setCollisionShape(shape);
    if (old_compound) retired_shapes_.push_back(std::move(old_compound));

    for (ColliderState* c : b.triggers) {
        const Pose cp = world_pose(c->component->object());
        const Vec3 centre = cp.p + cp.q * (c->component->center() * c->scale);
        c->local_pos = inv_root * (centre - root.p) - com;
        c->local_rot = glm::normalize(inv_root * cp.q);
    }
    rb.setCenterOfMassTransform(to_bt(root.p + root.q * com, root.q));
    b.synced_change = chain_stamp(obj);
    b.scale_applied = obj.transform().lossy_scale();
    ++b.revision;

    component.apply_motion_settings();
    const int group = b.solids.empty() ? 0 : (component.is_kinematic() ? kGroupKinematic : kGroupDynamic);
    dynamics_->addRigidBody(&rb, group, mask_of(group));
    rb.forceActivationState(DISABLE_DEACTIVATION);
    b.in_world = true;
    for (ColliderState* c : b.triggers) add_own_object(*c);
}

void PhysicsWorld::body_moved(BodyState& b) {
    b.synced_change = chain_stamp(b.component->object());
    const btTransform t = b.component->bullet_body()->getCenterOfMassTransform();
    for (ColliderState* c : b.triggers) {
        if (!c->own_in_world) continue;
        c->own->setWorldTransform(t * to_bt(c->local_pos, c->local_rot));
        dynamics_->updateSingleAabb(c->own.get());
    }
    if (b.in_world) dynamics_->updateSingleAabb(b.component->bullet_body());
}

// ---- poses ----

void PhysicsWorld::sync_poses() {
    for (BodyState* b : bodies_) {
        if (!b->in_world) continue;
        Rigidbody& component = *b->component;
        GameObject& obj = component.object();
        const Transform& tr = obj.transform();
        // Most bodies are roots: their pose, scale and stamp are the transform's own, read
        // once here rather than through the parent chain each time.
        const bool root = !obj.parent();
        const std::uint64_t stamp = root ? tr.change_count() : chain_stamp(obj);
        if (stamp != b->synced_change) {
            b->synced_change = stamp;
            // Checked on every move of a moved body, so by bits rather than by value.
            if (!same_bits(root ? tr.local_scale() : tr.lossy_scale(), b->scale_applied)) {
                // Rescaled: every shape on it is rebuilt at the next step.
                for (ColliderState* c : b->solids) collider_changed(*c);
                for (ColliderState* c : b->triggers) collider_changed(*c);
            }
            const Pose pose = root ? Pose{tr.local_position(), tr.local_rotation()} : world_pose(obj);
            btRigidBody& rb = *b->bullet;
            const btTransform t = body_transform(pose, *b);
            if (component.is_kinematic()) {
                // Moved over the coming step: Bullet derives its velocity from the move.
                rb.setWorldTransform(t);
            } else {
                rb.setCenterOfMassTransform(t);
                rb.activate(true);
            }
        }
        if (!b->triggers.empty()) {
            const btTransform t = b->bullet->getWorldTransform();
            for (ColliderState* c : b->triggers)
                if (c->own_in_world) c->own->setWorldTransform(t * to_bt(c->local_pos, c->local_rot));
        }
    }
    move_static_colliders();
    for (ColliderState* m : mesh_colliders_) {
        const auto& mesh = static_cast<const MeshCollider&>(*m->component);
        const MeshFilter* f = mesh.object().get_component<MeshFilter>();
        if ((f ? f->revision() : 0) != mesh.built_revision()) collider_changed(*m);
    }
}

void PhysicsWorld::move_static_colliders() {
    if (engine_->moved_transforms().empty()) return;
    engine_->moved_transforms().take(moved_);
    moved_statics_.clear();
    for (Transform* t : moved_)
        for (const auto& comp : t->object().components())
            if (ColliderState* c = state_of(dynamic_cast<PhysicsCollider*>(comp.get())); c && c->watching) moved_statics_.push_back(c);
    // In memory order of their transforms, as Bullet has always seen them: its broadphase
    // tree, and so the order of contacts, depends on the order of the updates.
    std::stable_sort(moved_statics_.begin(), moved_statics_.end(), [](const ColliderState* a, const ColliderState* b) {
        return std::less<const Transform*>()(&a->component->object().transform(), &b->component->object().transform());
    });
    for (ColliderState* c : moved_statics_) {
        const PhysicsCollider& component = *c->component;
        if (abs_scale(component.object()) != c->scale) {
            collider_changed(*c);
            continue;
        }
        const Pose pose = world_pose(component.object());
        c->own->setWorldTransform(to_bt(pose.p + pose.q * (component.center() * c->scale), pose.q));
        dynamics_->updateSingleAabb(c->own.get());
    }
}

void PhysicsWorld::sync() {
    // Inside Bullet's step (a vehicle's action) the world must not change under it.
    if (in_step_) return;
    flush_structure();
    sync_poses();
    // Rescaled colliders found by the pose pass are rebuilt at once.
    if (!dirty_colliders_.empty() || !dirty_bodies_.empty()) {
        flush_structure();
        sync_poses();
    }
}

void PhysicsWorld::write_back() {
    for (BodyState* b : bodies_) {
        if (!b->in_world || b->component->is_kinematic()) continue;
        Rigidbody& component = *b->component;
        const btTransform& t = component.bullet_body()->getCenterOfMassTransform();
        const Quat q = glm::normalize(from_bt(t.getRotation()));
        component.object().transform().set_position_and_rotation(from_bt(t.getOrigin()) - q * b->com_applied, q);
        b->synced_change = chain_stamp(component.object());
    }
}

// ---- the step ----

void PhysicsWorld::step(double dt) {
    events_.clear();
    retired_colliders_.clear();
    sync();
    in_step_ = true;
    dynamics_->stepSimulation(static_cast<btScalar>(dt), 0);
    in_step_ = false;
    ++step_count_;
    write_back();
    collect_pairs();
}

ColliderState* PhysicsWorld::part_of(const btCollisionObject* o, int child) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kUserCollider) return static_cast<ColliderState*>(o->getUserPointer());
    if (o->getUserIndex() != kUserBody) return nullptr;
    const auto* b = static_cast<const BodyState*>(o->getUserPointer());
    if (b->solids.empty()) return nullptr;
    if (!b->uses_compound) return b->solids[0];
    if (child < 0 || static_cast<std::size_t>(child) >= b->solids.size()) return nullptr;
    return b->solids[static_cast<std::size_t>(child)];
}

PhysicsCollider* PhysicsWorld::collider_of(const btCollisionObject* o, int child) const {
    const ColliderState* c = part_of(o, child);
    return c ? c->component : nullptr;
}

void PhysicsWorld::collect_pairs() {
    scratch_.swap(pairs_);  // scratch_: last step's pairs
    pairs_.clear();
    btDispatcher* dispatcher = dynamics_->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        const btScalar limit = trigger ? kTriggerDepth : kContactSlop;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() >= limit) continue;
            ColliderState* c0 = part_of(o0, pt.m_index0);
            ColliderState* c1 = part_of(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            Pair p;
            const bool swap = c1->id < c0->id;
            p.ca = swap ? c1 : c0;
            p.cb = swap ? c0 : c1;
            p.a = p.ca->id;
            p.b = p.cb->id;
            // A trigger on either side makes it an overlap, whatever Bullet's flags say.
            p.kind = (trigger || c0->component->is_trigger() || c1->component->is_trigger()) ? PairKind::trigger : PairKind::collision;
            p.point = from_bt(pt.getPositionWorldOnB());
            // Bullet's normal points from body 1 to body 0.
            const Vec3 n01 = from_bt(pt.m_normalWorldOnB);
            p.normal = swap ? -n01 : n01;
            pairs_.push_back(p);
            // One collider pair per manifold unless a compound body sits on either side.
            if (o0->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE &&
                o1->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE)
                break;
        }
    }
    auto key_less = [](const Pair& x, const Pair& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.b != y.b) return x.b < y.b;
        return x.kind < y.kind;
    };
    auto key_eq = [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b && x.kind == y.kind; };
    std::sort(pairs_.begin(), pairs_.end(), key_less);
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end(), key_eq), pairs_.end());

    // Merge with the previous step: only there is an exit, only here an enter, both a stay.
    auto push = [&](ContactPhase phase, const Pair& p) {
        events_.push_back(Event{phase, p.kind, p.ca, p.cb, p.ca->serial, p.cb->serial, p.point, p.normal});
    };
    std::size_t i = 0, j = 0;
    while (i < scratch_.size() || j < pairs_.size()) {
        if (j == pairs_.size() || (i < scratch_.size() && key_less(scratch_[i], pairs_[j]))) {
            push(ContactPhase::exit, scratch_[i++]);
        } else if (i == scratch_.size() || key_less(pairs_[j], scratch_[i])) {
            push(ContactPhase::enter, pairs_[j++]);
        } else {
            push(ContactPhase::stay, pairs_[j]);
            ++i;
            ++j;
        }
    }
}

// ---- events ----

bool PhysicsWorld::still_valid(const Event& e) const {
    return e.a->registered && e.b->registered && e.a->serial == e.serial_a && e.b->serial == e.serial_b;
}

bool PhysicsWorld::deliver(const Event& e, ColliderState& self, ColliderState& other) {
    const bool self_is_a = &self == e.a;
    PhysicsCollider& self_component = *self.component;
    PhysicsCollider& other_component = *other.component;
    Rigidbody* self_body = self.body ? self.body->component : nullptr;
    Rigidbody* other_body = other.body ? other.body->component : nullptr;
    GameObject* receivers[2] = {&self_component.object(), nullptr};
    if (self_body && &self_body->object() != &self_component.object()) receivers[1] = &self_body->object();
    for (GameObject* r : receivers) {
        if (!r) continue;
        if (!still_valid(e)) return false;
        if (e.pair_kind == PairKind::trigger) {
            engine_->send_trigger(e.phase, *r, other_component);
        } else {
            Collision col;
            col.collider = &other_component;
            col.object = &other_component.object();
            col.point = e.point;
            col.normal = self_is_a ? e.normal : -e.normal;  // from the other towards this one
            const Vec3 vs = self_body ? self_body->point_velocity(e.point) : Vec3(0.0f);
            const Vec3 vo = other_body ? other_body->point_velocity(e.point) : Vec3(0.0f);
            col.relative_velocity = vo - vs;
            engine_->send_collision(e.phase, *r, col);
        }
    }
    return still_valid(e);
}
void PhysicsWorld::dispatch_events() {
    if (dispatching_) return;
    dispatching_ = true;
    // Handlers may disable, destroy or move colliders: each delivery checks the pair again,
    // and the list itself only changes in the next step.
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event e = events_[i];
        if (!still_valid(e)) continue;
        if (!deliver(e, *e.a, *e.b)) continue;
        deliver(e, *e.b, *e.a);
    }
    events_.clear();
    dispatching_ = false;
}

// ---- queries ----

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float max_distance,
                                                const RaycastFilter& filter) {
    const float len = glm::length(direction);
    if (len < 1e-9f || !(max_distance > 0.0f)) return std::nullopt;
    sync();
    const Vec3 dir = direction / len;
    const btVector3 from = to_bt(origin);
    const btVector3 to = to_bt(origin + dir * max_distance);
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int ignore_tag = 0;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (ignore_tag != 0 && static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex2() == ignore_tag) return false;
            return ClosestRayResultCallback::needsCollision(proxy);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
            const btScalar f = ClosestRayResultCallback::addSingleResult(r, normal_in_world);
            child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
            return f;
        }
    } cb(from, to);
    cb.m_collisionFilterGroup = kAllGroups;
    cb.m_collisionFilterMask = filter.hit_triggers ? kAllGroups : kSolidGroups;
    // Bullet's default ray test against convex shapes misses now and then on large boxes
    // (a long road slab); the GJK cast does not.
    cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    // A body's Bullet objects carry its tag from its first time in the world; 0 before.
    if (filter.ignore) cb.ignore_tag = filter.ignore->bullet_body()->getUserIndex2();
    dynamics_->rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    const ColliderState* c = part_of(cb.m_collisionObject, cb.child);
    if (!c) return std::nullopt;
    RaycastHit hit;
    hit.collider = c->component;
    hit.rigidbody = c->body ? c->body->component : nullptr;
    hit.point = from_bt(cb.m_hitPointWorld);
    const btVector3 n = cb.m_hitNormalWorld;
    hit.normal = n.length2() > 0 ? from_bt(n.normalized()) : Vec3(0, 1, 0);
    hit.distance = cb.m_closestHitFraction * max_distance;
    return hit;
}

}  // namespace kerb
