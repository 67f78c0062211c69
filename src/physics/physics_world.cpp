#include "physics/physics_world.hpp"

#include <algorithm>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include "engine/engine.hpp"
#include "engine/mesh.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/colliders.hpp"
#include "physics/physics_collider.hpp"
#include "physics/rigidbody.hpp"
#include "physics/rigidbody_impl.hpp"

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

}  // namespace

struct PhysicsWorld::Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btRigidBody fixed{btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr)};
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
    // whatever is still here is taken out so that Bullet frees nothing it does not own.
    while (!colliders_.empty()) remove_collider(*colliders_.back());
    while (!bodies_.empty()) remove_body(*bodies_.back());
    for (int i = dynamics_->getNumCollisionObjects() - 1; i >= 0; --i) dynamics_->removeCollisionObject(dynamics_->getCollisionObjectArray()[i]);
}

btRigidBody& PhysicsWorld::fixed_body() { return bullet_->fixed; }

void PhysicsWorld::set_gravity(const Vec3& g) {
    gravity_ = g;
    dynamics_->setGravity(to_bt(g));
    for (Rigidbody* b : bodies_) b->apply_motion_settings();
}

// ---- membership ----

void PhysicsWorld::add_body(Rigidbody& b) {
    if (b.registered_) return;
    b.registered_ = true;
    b.world_ = this;
    b.list_index_ = bodies_.size();
    bodies_.push_back(&b);
    if (b.body_tag_ == 0) b.body_tag_ = bullet_->next_body_tag++;
    b.bullet_body()->setUserIndex2(b.body_tag_);
    body_changed(b);
    // Colliders below it may have been static or part of a body further up.
    std::vector<GameObject*> stack{&b.object()};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components())
            if (auto* pc = dynamic_cast<PhysicsCollider*>(c.get()); pc && pc->registered_) collider_changed(*pc);
        for (auto& ch : o->children()) stack.push_back(ch.get());
    }
}

void PhysicsWorld::remove_body(Rigidbody& b) {
    if (!b.registered_) return;
    remove_body_from_bullet(b);
    // Leaving the world stops it: a bus hidden while moving comes back standing still.
    btRigidBody& rb = *b.bullet_body();
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    // Out of the world it holds none of its colliders' shapes, which may go before it comes
    // back; it gets a new shape when it does.
    rb.setCollisionShape(&b.impl_->empty);
    if (b.impl_->compound) retired_shapes_.push_back(std::move(b.impl_->compound));
    b.uses_compound_ = false;
    // Its colliders stay, as static ones, but their overlaps went with the body: silently,
    // as when they leave themselves.
    for (PhysicsCollider* c : b.solids_) {
        forget_pairs(*c);
        c->body_ = nullptr;
        collider_changed(*c);
    }
    for (PhysicsCollider* c : b.triggers_) {
        forget_pairs(*c);
        remove_own_object(*c);
        c->body_ = nullptr;
        collider_changed(*c);
    }
    b.solids_.clear();
    b.triggers_.clear();
    std::erase(dirty_bodies_, &b);
    b.dirty_ = false;
    const std::size_t i = b.list_index_;
    bodies_[i] = bodies_.back();
    bodies_[i]->list_index_ = i;
    bodies_.pop_back();
    b.list_index_ = SIZE_MAX;
    b.registered_ = false;
}

void PhysicsWorld::body_changed(Rigidbody& b) {
    if (!b.registered_ || b.dirty_) return;
    b.dirty_ = true;
    dirty_bodies_.push_back(&b);
}

void PhysicsWorld::readd_body(Rigidbody& b) {
    if (!b.in_world_) return;
    remove_body_from_bullet(b);
    btRigidBody& rb = *b.bullet_body();
    // A switch either way starts from rest at the transform's pose.
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    const Pose pose = world_pose(b.object());
    rb.setCenterOfMassTransform(to_bt(pose.p + pose.q * b.com_applied_, pose.q));
    b.synced_change_ = chain_stamp(b.object());
    b.apply_motion_settings();
    const int group = b.solids_.empty() ? 0 : (b.kinematic_ ? kGroupKinematic : kGroupDynamic);
    dynamics_->addRigidBody(&rb, group, mask_of(group));
    rb.forceActivationState(DISABLE_DEACTIVATION);
    b.in_world_ = true;
}

void PhysicsWorld::remove_body_from_bullet(Rigidbody& b) {
    if (!b.in_world_) return;
    dynamics_->removeRigidBody(b.bullet_body());
    b.in_world_ = false;
}

void PhysicsWorld::add_collider(PhysicsCollider& c) {
    if (c.registered_) return;
    if (c.id_ == 0) c.id_ = next_collider_id_++;
    c.registered_ = true;
    c.world_ = this;
    c.list_index_ = colliders_.size();
    colliders_.push_back(&c);
    if (auto* m = dynamic_cast<MeshCollider*>(&c)) mesh_colliders_.push_back(m);
    collider_changed(c);
}

void PhysicsWorld::remove_collider(PhysicsCollider& c) {
    if (!c.registered_) return;
    forget_pairs(c);
    remove_own_object(c);
    if (Rigidbody* b = c.body_) {
        std::erase(b->solids_, &c);
        std::erase(b->triggers_, &c);
        body_changed(*b);
        c.body_ = nullptr;
    }
    // The old body's compound may still point at the shape until it is rebuilt.
    if (c.shape_) retired_shapes_.push_back(std::move(c.shape_));
    if (c.dirty_) std::erase(dirty_colliders_, &c);
    c.dirty_ = false;
    if (auto* m = dynamic_cast<MeshCollider*>(&c)) std::erase(mesh_colliders_, m);
    const std::size_t i = c.list_index_;
    colliders_[i] = colliders_.back();
    colliders_[i]->list_index_ = i;
    colliders_.pop_back();
    c.list_index_ = SIZE_MAX;
    c.registered_ = false;
    ++c.serial_;
}

void PhysicsWorld::collider_changed(PhysicsCollider& c) {
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
    dirty_colliders_.push_back(&c);
}

void PhysicsWorld::forget_pairs(const PhysicsCollider& c) {
    const std::uint32_t id = c.id_;
    std::erase_if(pairs_, [id](const Pair& p) { return p.a == id || p.b == id; });
}

// ---- structure ----

void PhysicsWorld::remove_own_object(PhysicsCollider& c) {
    if (c.own_ && c.own_in_world_) dynamics_->removeCollisionObject(c.own_.get());
    c.own_in_world_ = false;
    if (c.watching_) {
        c.object().transform().unwatch();
        c.watching_ = false;
    }
}

void PhysicsWorld::add_own_object(PhysicsCollider& c) {
    if (!c.own_) {
        c.own_ = std::make_unique<btCollisionObject>();
        c.own_->setUserPointer(&c);
        c.own_->setUserIndex(kUserCollider);
    }
    btCollisionObject& o = *c.own_;
    o.setCollisionShape(c.shape_.get());
    int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                          btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (c.body_) {
        // A trigger riding on a body: placed from the body before every step.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.group_ = kGroupBodyTrigger;
        o.setUserIndex2(c.body_->body_tag_);
        const btTransform body = c.body_->bullet_body()->getCenterOfMassTransform();
        o.setWorldTransform(body * to_bt(c.local_pos_, c.local_rot_));
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (c.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.group_ = c.is_trigger() ? kGroupStaticTrigger : kGroupStatic;
        o.setUserIndex2(0);
        const Pose pose = world_pose(c.object());
        o.setWorldTransform(to_bt(pose.p + pose.q * (c.center() * c.scale_), pose.q));
        // Code may move it (or an object above it) later: the transform tells us when.
        c.object().transform().watch();
        c.watching_ = true;
    }
    o.setCollisionFlags(flags);
    dynamics_->addCollisionObject(&o, c.group_, mask_of(c.group_));
    // Riding triggers stay awake so their bounds follow the body; static ones sleep.
    o.forceActivationState(c.body_ ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    c.own_in_world_ = true;
}

void PhysicsWorld::settle_collider(PhysicsCollider& c) {
    remove_own_object(c);
    if (Rigidbody* old = c.body_) {
        std::erase(old->solids_, &c);
        std::erase(old->triggers_, &c);
        body_changed(*old);
        remove_body_from_bullet(*old);
    }
    // The nearest body up the parent chain that is in the world.
    c.body_ = nullptr;
    for (const GameObject* o = &c.object(); o && !c.body_; o = o->parent())
        for (auto& comp : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && !rb->destroyed() && rb->registered_) {
                c.body_ = rb;
                break;
            }
    if (c.shape_) retired_shapes_.push_back(std::move(c.shape_));
    c.scale_ = abs_scale(c.object());
    c.shape_ = c.create_shape(c.scale_);
    if (Rigidbody* b = c.body_) {
        (c.is_trigger() ? b->triggers_ : b->solids_).push_back(&c);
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
        PhysicsCollider& c = *dirty_colliders_[i];
        c.dirty_ = false;
        settle_collider(c);
    }
    dirty_colliders_.clear();
    for (std::size_t i = 0; i < dirty_bodies_.size(); ++i) {
        Rigidbody& b = *dirty_bodies_[i];
        b.dirty_ = false;
        rebuild_body(b);
    }
    dirty_bodies_.clear();
    retired_shapes_.clear();
}

void PhysicsWorld::rebuild_body(Rigidbody& b) {
    remove_body_from_bullet(b);
    for (PhysicsCollider* c : b.triggers_) remove_own_object(*c);
    auto& impl = *b.impl_;
    GameObject& obj = b.object();
    const Pose root = world_pose(obj);
    const Quat inv_root = glm::inverse(root.q);

    // Each collider's pose in the object's axes.
    struct Part {
        Vec3 p;
        Quat q;
    };
    std::vector<Part> solid_parts;
    solid_parts.reserve(b.solids_.size());
    Vec3 weighted(0.0f);
    float total = 0.0f;
    for (PhysicsCollider* c : b.solids_) {
        const Pose cp = world_pose(c->object());
        const Vec3 centre = cp.p + cp.q * (c->center() * c->scale_);
        Part part{inv_root * (centre - root.p), glm::normalize(inv_root * cp.q)};
        solid_parts.push_back(part);
        const float v = c->volume(c->scale_);
        weighted += part.p * v;
        total += v;
    }
    Vec3 com(0.0f);
    if (b.com_explicit_) {
        com = b.com_set_;
    } else if (!solid_parts.empty()) {
        if (total > 1e-9f) {
            com = weighted / total;
        } else {
            for (const Part& p : solid_parts) com += p.p;
            com /= static_cast<float>(solid_parts.size());
        }
    }
    b.com_applied_ = com;

    btCollisionShape* shape = &impl.empty;
    std::unique_ptr<btCompoundShape> old_compound = std::move(impl.compound);
    b.uses_compound_ = false;
    if (b.solids_.size() == 1 && glm::length(solid_parts[0].p - com) < 1e-5f &&
        std::abs(std::abs(solid_parts[0].q.w) - 1.0f) < 1e-6f) {
        shape = b.solids_[0]->shape_.get();
    } else if (!b.solids_.empty()) {
        impl.compound = std::make_unique<btCompoundShape>(b.solids_.size() > 8);
        for (std::size_t i = 0; i < b.solids_.size(); ++i)
            impl.compound->addChildShape(to_bt(solid_parts[i].p - com, solid_parts[i].q), b.solids_[i]->shape_.get());
        shape = impl.compound.get();
        b.uses_compound_ = true;
    }
    btRigidBody& rb = *b.bullet_body();
    rb.setCollisionShape(shape);
    if (old_compound) retired_shapes_.push_back(std::move(old_compound));

    for (PhysicsCollider* c : b.triggers_) {
        const Pose cp = world_pose(c->object());
        const Vec3 centre = cp.p + cp.q * (c->center() * c->scale_);
        c->local_pos_ = inv_root * (centre - root.p) - com;
        c->local_rot_ = glm::normalize(inv_root * cp.q);
    }
    rb.setCenterOfMassTransform(to_bt(root.p + root.q * com, root.q));
    b.synced_change_ = chain_stamp(obj);
    b.scale_applied_ = abs_scale(obj);
    ++b.body_revision_;

    b.apply_motion_settings();
    const int group = b.solids_.empty() ? 0 : (b.kinematic_ ? kGroupKinematic : kGroupDynamic);
    dynamics_->addRigidBody(&rb, group, mask_of(group));
    rb.forceActivationState(DISABLE_DEACTIVATION);
    b.in_world_ = true;
    for (PhysicsCollider* c : b.triggers_) add_own_object(*c);
}

void PhysicsWorld::body_moved(Rigidbody& b) {
    const btTransform t = b.bullet_body()->getCenterOfMassTransform();
    for (PhysicsCollider* c : b.triggers_) {
        if (!c->own_in_world_) continue;
        c->own_->setWorldTransform(t * to_bt(c->local_pos_, c->local_rot_));
        dynamics_->updateSingleAabb(c->own_.get());
    }
    if (b.in_world_) dynamics_->updateSingleAabb(b.bullet_body());
}

// ---- poses ----

void PhysicsWorld::sync_poses() {
    for (Rigidbody* b : bodies_) {
        if (!b->in_world_) continue;
        GameObject& obj = b->object();
        const std::uint64_t stamp = chain_stamp(obj);
        if (stamp != b->synced_change_) {
            b->synced_change_ = stamp;
            if (abs_scale(obj) != b->scale_applied_) {
                // Rescaled: every shape on it is rebuilt at the next step.
                for (PhysicsCollider* c : b->solids_) collider_changed(*c);
                for (PhysicsCollider* c : b->triggers_) collider_changed(*c);
            }
            const Pose pose = world_pose(obj);
            btRigidBody& rb = *b->bullet_body();
            const btTransform t = to_bt(pose.p + pose.q * b->com_applied_, pose.q);
            if (b->kinematic_) {
                // Moved over the coming step: Bullet derives its velocity from the move.
                rb.setWorldTransform(t);
            } else {
                rb.setCenterOfMassTransform(t);
                rb.activate(true);
            }
        }
        if (!b->triggers_.empty()) {
            const btTransform t = b->bullet_body()->getWorldTransform();
            for (PhysicsCollider* c : b->triggers_)
                if (c->own_in_world_) c->own_->setWorldTransform(t * to_bt(c->local_pos_, c->local_rot_));
        }
    }
    move_static_colliders();
    for (MeshCollider* m : mesh_colliders_) {
        const MeshFilter* f = m->object().get_component<MeshFilter>();
        if ((f ? f->revision() : 0) != m->built_revision()) collider_changed(*m);
    }
}

void PhysicsWorld::move_static_colliders() {
    if (engine_->moved_transforms().empty()) return;
    engine_->moved_transforms().take(moved_);
    moved_statics_.clear();
    for (Transform* t : moved_)
        for (const auto& comp : t->object().components())
            if (auto* c = dynamic_cast<PhysicsCollider*>(comp.get()); c && c->watching_) moved_statics_.push_back(c);
    // In memory order of their transforms, as Bullet has always seen them: its broadphase
    // tree, and so the order of contacts, depends on the order of the updates.
    std::stable_sort(moved_statics_.begin(), moved_statics_.end(), [](const PhysicsCollider* a, const PhysicsCollider* b) {
        return std::less<const Transform*>()(&a->object().transform(), &b->object().transform());
    });
    for (PhysicsCollider* c : moved_statics_) {
        if (abs_scale(c->object()) != c->scale_) {
            collider_changed(*c);
            continue;
        }
        const Pose pose = world_pose(c->object());
        c->own_->setWorldTransform(to_bt(pose.p + pose.q * (c->center() * c->scale_), pose.q));
        dynamics_->updateSingleAabb(c->own_.get());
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
    for (Rigidbody* b : bodies_)
        if (b->in_world_ && !b->kinematic_) b->write_pose_to_transform();
}

// ---- the step ----

void PhysicsWorld::step(double dt) {
    events_.clear();
    sync();
    in_step_ = true;
    dynamics_->stepSimulation(static_cast<btScalar>(dt), 0);
    in_step_ = false;
    ++step_count_;
    write_back();
    collect_pairs();
}

PhysicsCollider* PhysicsWorld::collider_of(const btCollisionObject* o, int child) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kUserCollider) return static_cast<PhysicsCollider*>(o->getUserPointer());
    if (o->getUserIndex() != kUserBody) return nullptr;
    const auto* b = static_cast<const Rigidbody*>(o->getUserPointer());
    if (b->solids_.empty()) return nullptr;
    if (!b->uses_compound_) return b->solids_[0];
    if (child < 0 || static_cast<std::size_t>(child) >= b->solids_.size()) return nullptr;
    return b->solids_[static_cast<std::size_t>(child)];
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
            PhysicsCollider* c0 = collider_of(o0, pt.m_index0);
            PhysicsCollider* c1 = collider_of(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            Pair p;
            const bool swap = c1->id_ < c0->id_;
            p.ca = swap ? c1 : c0;
            p.cb = swap ? c0 : c1;
            p.a = p.ca->id_;
            p.b = p.cb->id_;
            // A trigger on either side makes it an overlap, whatever Bullet's flags say.
            p.kind = (trigger || c0->is_trigger() || c1->is_trigger()) ? PairKind::trigger : PairKind::collision;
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
        events_.push_back(Event{phase, p.kind, p.ca, p.cb, p.ca->serial_, p.cb->serial_, p.point, p.normal});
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
    return e.a->registered_ && e.b->registered_ && e.a->serial_ == e.serial_a && e.b->serial_ == e.serial_b;
}

bool PhysicsWorld::deliver(const Event& e, PhysicsCollider& self, PhysicsCollider& other) {
    const bool self_is_a = &self == e.a;
    GameObject* receivers[2] = {&self.object(), nullptr};
    if (Rigidbody* b = self.body_; b && &b->object() != &self.object()) receivers[1] = &b->object();
    for (GameObject* r : receivers) {
        if (!r) continue;
        if (!still_valid(e)) return false;
        if (e.pair_kind == PairKind::trigger) {
            engine_->send_trigger(e.phase, *r, other);
        } else {
            Collision col;
            col.collider = &other;
            col.object = &other.object();
            col.point = e.point;
            col.normal = self_is_a ? e.normal : -e.normal;  // from the other towards this one
            const Vec3 vs = self.body_ ? self.body_->point_velocity(e.point) : Vec3(0.0f);
            const Vec3 vo = other.body_ ? other.body_->point_velocity(e.point) : Vec3(0.0f);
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
    if (filter.ignore) cb.ignore_tag = filter.ignore->body_tag_;
    dynamics_->rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    PhysicsCollider* c = collider_of(cb.m_collisionObject, cb.child);
    if (!c) return std::nullopt;
    RaycastHit hit;
    hit.collider = c;
    hit.rigidbody = c->body_;
    hit.point = from_bt(cb.m_hitPointWorld);
    const btVector3 n = cb.m_hitNormalWorld;
    hit.normal = n.length2() > 0 ? from_bt(n.normalized()) : Vec3(0, 1, 0);
    hit.distance = cb.m_closestHitFraction * max_distance;
    return hit;
}

}  // namespace kerb
