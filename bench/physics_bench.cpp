// The standard physics workload, through our layer and in bare Bullet: a bus at full throttle
// on a road of 100 m slabs, 20 kinematic traffic cars looping beside it, 30 trigger volumes
// across the road whose enters and exits are counted, 300 static props; physics at 50 Hz,
// 3,000 frames of 1/60 s.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/engine.hpp"
#include "packages/install.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/colliders.hpp"
#include "physics/ray_test.hpp"
#include "physics/rigidbody.hpp"

#include "alloc_counter.hpp"

namespace {

using namespace kerb;

// 3,000 frames of 1/60 s are 50 s of simulated time, which at 50 Hz makes 2,500 physics steps.
constexpr int kFrames = 3000;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kSlabs = 15;          // 1.5 km of road: the bus covers about 1.1 km
constexpr float kSlabLength = 100.0f;
constexpr float kRoadWidth = 20.0f;
constexpr int kCars = 20;
constexpr int kTriggers = 30;
constexpr int kProps = 300;
// The first slab is centred on z = 0 and ends at -50, so the bus starts at z = -40 with 10 m of
// road behind it.
constexpr float kStartZ = -kSlabLength * 0.5f + 10.0f;

// Where everything goes, shared by both versions so that they simulate the same world.
struct Layout {
    struct Prop {
        Vec3 pos, size;
    };
    std::vector<Prop> props;
    // The fixed seed gives the same props on each run of a build. Sides start at 14 m and a prop
    // is at most 2 m wide, so none comes nearer than 13 m to the centre line, clear of the road's
    // 10 m half width. Half the height as y stands each prop on the ground.
    Layout() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> side(14.0f, 60.0f), along(-kSlabLength * 0.5f, kSlabLength * (kSlabs - 0.5f)),
            size(0.5f, 2.0f);
        for (int i = 0; i < kProps; ++i) {
            const float x = side(rng) * (i % 2 ? 1.0f : -1.0f);
            const Vec3 s(size(rng), size(rng), size(rng));
            props.push_back({Vec3(x, s.y * 0.5f, along(rng)), s});
        }
    }
    // The slabs are 1 m thick, so a centre at -0.5 puts their top at y = 0. Slab i runs from 100i
    // - 50 to 100i + 50, edge to edge with the next.
    static Vec3 slab_centre(int i) { return Vec3(0, -0.5f, kSlabLength * static_cast<float>(i)); }
    static Vec3 trigger_centre(int i) { return Vec3(0, 2.0f, 40.0f * static_cast<float>(i + 1)); }
    // Car i loops on a circle of 12 m beside the road, 10 m/s.
    static void car_pose(int i, double t, Vec3& pos, float& yaw_deg) {
        // Odd cars circle on the right and even ones on the left, a pair every 70 m: car 5 has its
        // centre at x = 28, z = 140. The circle comes no nearer than 28 - 12 = 16 m to the centre
        // line, so cars reach neither the road nor the gates across it.
        const float cx = (i % 2 ? 1.0f : -1.0f) * 28.0f;
        const float cz = 70.0f * static_cast<float>(i / 2);
        const double w = 10.0 / 12.0;
        // Angular speed is speed over radius, 10/12 rad/s. Adding i shifts each car by one radian
        // so that they don't turn in step.
        const double a = w * t + i;
        pos = Vec3(cx + 12.0f * static_cast<float>(std::sin(a)), 0.75f, cz + 12.0f * static_cast<float>(std::cos(a)));
        // The position is (sin a, cos a), so the direction of travel is (cos a, -sin a), which is
        // the heading of yaw a + 90 degrees. Changing the sine or cosine above means changing this
        // offset too.
        yaw_deg = static_cast<float>(glm::degrees(a)) + 90.0f;
    }
};

// Built once, on the first call. Both worlds read it in their constructors, so the cost of drawing
// the props stays out of the timed runs.
const Layout& layout() {
    static const Layout l;
    return l;
}

// ---- through our layer ----

struct LoopMover : Behaviour {
    int index = 0;
    // The pose comes from the clock rather than from adding up moves, so no error builds up and
    // the bare version can compute the same path from its own time.
    void fixed_update() override {
        Vec3 p;
        float yaw;
        Layout::car_pose(index, engine().clock().time(), p, yaw);
        transform().set_position_and_rotation(p, glm::angleAxis(glm::radians(yaw), kUp));
    }
};

// Both pointers must be set before the first trigger event, as the callbacks write through them
// unchecked. All gates share one pair of totals.
struct TriggerCounter : Behaviour {
    long* enters = nullptr;
    long* exits = nullptr;
    void on_trigger_enter(Collider&) override { ++*enters; }
    void on_trigger_exit(Collider&) override { ++*exits; }
};

struct LayerWorld {
    Engine engine;
    // The gates hold the addresses of these two counters, so a LayerWorld must stay where it was
    // built; the benchmarks keep it behind a unique_ptr.
    long enters = 0, exits = 0;
    VehicleController* bus = nullptr;

    LayerWorld() {
        install_packages(engine);
        for (int i = 0; i < kSlabs; ++i) {
            GameObject& s = engine.create_object("Slab");
            s.transform().set_position(Layout::slab_centre(i));
            s.add_component<BoxCollider>().set_size(Vec3(kRoadWidth, 1, kSlabLength));
        }
        for (const auto& p : layout().props) {
            GameObject& o = engine.create_object("Prop");
            o.transform().set_position(p.pos);
            o.add_component<BoxCollider>().set_size(p.size);
        }
        for (int i = 0; i < kTriggers; ++i) {
            GameObject& t = engine.create_object("Gate");
            t.transform().set_position(Layout::trigger_centre(i));
            BoxCollider& c = t.add_component<BoxCollider>();
            c.set_size(Vec3(kRoadWidth, 4, 1));
            c.set_is_trigger(true);
            TriggerCounter& tc = t.add_component<TriggerCounter>();
            tc.enters = &enters;
            tc.exits = &exits;
        }
        for (int i = 0; i < kCars; ++i) {
            GameObject& car = engine.create_object("Car");
            Vec3 p;
            float yaw;
            Layout::car_pose(i, 0.0, p, yaw);
            car.transform().set_position_and_rotation(p, quat_from_euler(Vec3(0, yaw, 0)));
            car.add_component<BoxCollider>().set_size(Vec3(2, 1.5f, 4));
            car.add_component<Rigidbody>().set_is_kinematic(true);
            car.add_component<LoopMover>().index = i;
        }
        GameObject& b = engine.create_object("Bus");
        b.transform().set_position(Vec3(0, 0.1f, kStartZ));
        b.add_component<Rigidbody>();
        BoxCollider& hull = b.add_component<BoxCollider>();
        hull.set_size(Vec3(2.5f, 2.6f, 11.8f));
        // The hull is 2.6 m high about y = 2.0, so it spans 0.7 to 3.3 m above the bus's origin
        // and leaves room below for the wheels to carry it.
        hull.set_center(Vec3(0, 2.0f, 0));
        bus = &b.add_component<VehicleController>();
        // The inputs are set once here; run() only advances frames.
        bus->set_inputs(0, 1, 0, 0);
    }
    void run() {
        for (int i = 0; i < kFrames; ++i) engine.frame(kFrame);
    }
};

// ---- bare Bullet, set up as a careful hand would: the same shapes, groups and broadphase
// settings, static objects asleep, bounds refreshed only for what moves, triggers found from
// manifolds, the wheels on Bullet's own ray test ----

// The wheels' ground: Bullet's own ray test per wheel, or (`gathered`) the vehicle package's
// way of gathering the objects near the wheels once per step and solving each ray on those,
// which shows what the layer itself costs once both do the same work.
class BareRaycaster : public btVehicleRaycaster {
public:
    BareRaycaster(btDynamicsWorld& w, const btRigidBody& chassis, btRigidBody& fixed, bool gathered)
        : world_(&w), chassis_(&chassis), fixed_(&fixed), gathered_(gathered) {}
    // Has to run before each world step when gathered, because the vehicle casts its wheel rays
    // from inside that step. The list is cleared first, so objects from the last step don't
    // linger, and in the other mode it simply stays empty.
    void gather(const btVector3& lo, const btVector3& hi) {
        candidates_.clear();
        if (!gathered_) return;
        struct Collect : btBroadphaseAabbCallback {
            std::vector<const btCollisionObject*>* out = nullptr;
            const btCollisionObject* chassis = nullptr;
            bool process(const btBroadphaseProxy* proxy) override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                // Groups 1, 2 and 4 are the dynamic, kinematic and static ones of BareWorld; the
                // triggers, group 8, must not hold up a wheel, nor may the bus be its own ground.
                if (o != chassis && (proxy->m_collisionFilterGroup & (1 | 2 | 4)) && o->hasContactResponse()) out->push_back(o);
                return true;
            }
        } collect;
        collect.out = &candidates_;
        collect.chassis = chassis_;
        // This compares bounding boxes only, so the list may hold objects no ray meets; castRay
        // does the exact test.
        world_->getBroadphase()->aabbTest(lo, hi, collect);
    }
    // Returns null when the wheel has no ground under it; otherwise fills in the hit's fraction,
    // point and normal and returns a body, which must not be null.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        const btCollisionObject* hit_object = nullptr;
        if (gathered_) {
            // One hit is passed through all the tests, and the object of the last test to return
            // true is kept. The hit and the object stay in step only as long as a true result
            // means that the hit was updated.
            RayObjectHit hit;
            for (const btCollisionObject* o : candidates_)
                if (ray_test_object(from, to, *o, hit)) hit_object = o;
            if (!hit_object) return nullptr;
            result.m_distFraction = hit.fraction;
            result.m_hitPointInWorld = from.lerp(to, hit.fraction);
            result.m_hitNormalInWorld = hit.normal;
        } else {
            struct Callback : btCollisionWorld::ClosestRayResultCallback {
                using ClosestRayResultCallback::ClosestRayResultCallback;
                const btCollisionObject* skip = nullptr;
                // Ignores the chassis by identity, since the bus shares the dynamic group with
                // nothing else to tell it apart by, and leaves the rest to the group and mask
                // check.
                bool needsCollision(btBroadphaseProxy* proxy) const override {
                    return proxy->m_clientObject != skip && ClosestRayResultCallback::needsCollision(proxy);
                }
            } cb(from, to);
            cb.skip = chassis_;
            // Bullet checks groups and masks both ways. A slab has group 4 and mask 1, so the ray
            // needs 4 in its mask and 1 in its group to see it; gates, group 8, drop out.
            cb.m_collisionFilterGroup = 1 | 2 | 4;
            cb.m_collisionFilterMask = 1 | 2 | 4;
            cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            world_->rayTest(from, to, cb);
            if (!cb.hasHit() || !cb.m_collisionObject->hasContactResponse()) return nullptr;
            hit_object = cb.m_collisionObject;
            result.m_hitPointInWorld = cb.m_hitPointWorld;
            result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
            result.m_distFraction = cb.m_closestHitFraction;
        }
        // Slabs and props are plain collision objects, for which upcast gives null. The hit still
        // has to count as ground, so fixed_ is returned for them; the kinematic cars are returned
        // as themselves.
        btRigidBody* body = btRigidBody::upcast(const_cast<btCollisionObject*>(hit_object));
        return body && !body->isStaticObject() ? body : fixed_;
    }

private:
    btDynamicsWorld* world_;
    const btRigidBody* chassis_;
    btRigidBody* fixed_;
    bool gathered_;
    std::vector<const btCollisionObject*> candidates_;
};

struct BareWorld {
    // Collision groups, one bit each. BareRaycaster spells the first three out as 1 | 2 | 4, so a
    // change here must be made there as well.
    enum : int { kDyn = 1, kKin = 2, kStatic = 4, kTrig = 8 };
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // A massless body that is never added to the world; it only serves as the ground body for
    // wheels resting on something immovable.
    btRigidBody fixed{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, nullptr)};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> cars;
    std::unique_ptr<btCompoundShape> hull;
    std::unique_ptr<btRigidBody> chassis;
    std::unique_ptr<BareRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    // Touching pairs of this step and of the one before, each sorted, from whose difference enters
    // and exits are counted.
    std::vector<std::pair<const void*, const void*>> overlaps, previous;
    long enters = 0, exits = 0;
    double time = 0, accumulator = 0;

    // Takes full sizes, while btBoxShape wants half extents, hence the 0.5. The shape belongs to
    // shapes; the returned pointer stays valid as the vector grows because only the unique_ptr
    // moves.
    btCollisionShape* box(const Vec3& size) {
        auto s = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
        shapes.push_back(std::move(s));
        return shapes.back().get();
    }
    void add_static(btCollisionShape* shape, const Vec3& pos, bool trigger) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(pos.x, pos.y, pos.z)));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        // Solid objects pair with dynamic bodies only, and gates with dynamic and kinematic ones.
        // Static objects thus never pair with each other, which would cost time for nothing.
        world.addCollisionObject(o.get(), trigger ? kTrig : kStatic, trigger ? (kDyn | kKin) : kDyn);
        // Together with setForceUpdateAllAabbs(false), sleeping objects are passed over when
        // bounds are refreshed each step. That is sound here because nothing moves them after they
        // are added.
        o->forceActivationState(ISLAND_SLEEPING);
        statics.push_back(std::move(o));
    }

    explicit BareWorld(bool gathered_wheels = false) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        // Stretches a moving object's box in the broadphase tree along its motion, so that it
        // leaves the box, and has to be reinserted, less often.
        broadphase.setVelocityPrediction(1.0f);
        btCollisionShape* slab = box(Vec3(kRoadWidth, 1, kSlabLength));
        for (int i = 0; i < kSlabs; ++i) add_static(slab, Layout::slab_centre(i), false);
        for (const auto& p : layout().props) add_static(box(p.size), p.pos, false);
        btCollisionShape* gate = box(Vec3(kRoadWidth, 4, 1));
        for (int i = 0; i < kTriggers; ++i) add_static(gate, Layout::trigger_centre(i), true);
        btCollisionShape* car_shape = box(Vec3(2, 1.5f, 4));
        for (int i = 0; i < kCars; ++i) {
            auto car = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, car_shape));
            // Mass 0 makes Bullet flag the body as static; that flag has to give way to the
            // kinematic one for a body that is moved by hand each step.
            car->setCollisionFlags((car->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Placed before being added, so that the bounds taken on adding are already those of
            // the starting pose.
            place_car(*car, i, 0.0, true);
            world.addRigidBody(car.get(), kKin, kDyn | kTrig);
            // A car that fell asleep would no longer have its bounds refreshed while it went on
            // moving.
            car->forceActivationState(DISABLE_DEACTIVATION);
            cars.push_back(std::move(car));
        }
        // The bus: the hull box in a compound placed about the lowered centre of mass.
        const Vec3 com(0, 0.9f, 0);
        hull = std::make_unique<btCompoundShape>(false);
        // The body's origin is its centre of mass at 0.9 m, so the box centre at 2.0 m becomes 1.1
        // m above it.
        hull->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2.0f - com.y, 0)), box(Vec3(2.5f, 2.6f, 11.8f)));
        btVector3 inertia;
        hull->calculateLocalInertia(12000.0f, inertia);
        chassis = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(12000.0f, nullptr, hull.get(), inertia));
        // The origin starts at 0.1 + 0.9 = 1.0 m. The hull's underside is then at 1.0 + 1.1 - 1.3
        // = 0.8 m, the same as in the layer, where it is 0.1 + 0.7.
        chassis->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.1f + com.y, kStartZ)));
        // Bullet scales spin by (1 - damping) to the power of the time step. With this value that
        // becomes exp(-0.05 t), an exponential decay at a rate of 0.05 per second, whatever the
        // step length.
        chassis->setDamping(0.0f, 1.0f - std::exp(-0.05f));
        world.addRigidBody(chassis.get(), kDyn, kDyn | kKin | kStatic | kTrig);
        chassis->forceActivationState(DISABLE_DEACTIVATION);
        raycaster = std::make_unique<BareRaycaster>(world, *chassis, fixed, gathered_wheels);
        btRaycastVehicle::btVehicleTuning tuning;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
        // Right is x, up is y and forward is z, which is why physics_step reads the forward speed
        // off column 2 of the basis.
        vehicle->setCoordinateSystem(0, 1, 2);
        // Wheel and suspension figures come from a default VehicleController, the same defaults
        // the layer's bus runs on, so a change there reaches both worlds.
        const VehicleController defaults;
        for (std::size_t i = 0; i < defaults.wheel_positions.size(); ++i) {
            // Wheel positions are given from the bus's origin and Bullet wants them from the
            // centre of mass.
            const Vec3 p = defaults.wheel_positions[i] - com;
            btWheelInfo& w = vehicle->addWheel(btVector3(p.x, p.y, p.z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                               defaults.suspension_rest_length, defaults.wheel_radius, tuning, i < 2);
            w.m_suspensionStiffness = defaults.suspension_stiffness;
            w.m_wheelsDampingCompression = defaults.suspension_compression;
            w.m_wheelsDampingRelaxation = defaults.suspension_relaxation;
            w.m_maxSuspensionForce = defaults.max_suspension_force;
            // Bullet takes the suspension travel in centimetres.
            w.m_maxSuspensionTravelCm = defaults.suspension_travel * 100.0f;
            w.m_rollInfluence = defaults.roll_influence;
            w.m_frictionSlip = defaults.tire_grip;
        }
        // As an action the vehicle is updated by the world within each step; updating it by hand
        // as well would apply the suspension twice.
        world.addAction(vehicle.get());
    }
    void place_car(btRigidBody& car, int i, double t, bool teleport) {
        Vec3 p;
        float yaw;
        Layout::car_pose(i, t, p, yaw);
        const btTransform tr(btQuaternion(btVector3(0, 1, 0), glm::radians(yaw)), btVector3(p.x, p.y, p.z));
        // For ordinary steps only the world transform is set, so that Bullet can derive the
        // kinematic car's velocity from the change since the last step.
        if (teleport)
            car.setCenterOfMassTransform(tr);
        else
            car.setWorldTransform(tr);
    }
    // One fixed step, in an order that matters: drive force and car poses first, then the
    // gathering of ground objects, then the step that uses them all, and last the comparison of
    // overlaps.
    void physics_step() {
        const VehicleController& d = defaults();
        const float speed = chassis->getLinearVelocity().dot(chassis->getWorldTransform().getBasis().getColumn(2));
        // Wheels 2 and 3 drive, each with half the motor force. At the top speed the force drops
        // to zero rather than turning into braking.
        const float force = speed < d.max_speed ? d.motor_force / 2 : 0.0f;
        vehicle->applyEngineForce(force, 2);
        vehicle->applyEngineForce(force, 3);
        for (int i = 0; i < kCars; ++i) place_car(*cars[static_cast<std::size_t>(i)], i, time, false);
        // Around every wheel's ray, with room for this step's move.
        const btTransform& ch = chassis->getCenterOfMassTransform();
        // The box starts inside out, so the first wheel's points replace both corners.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
        for (int i = 0; i < vehicle->getNumWheels(); ++i) {
            const btWheelInfo& w = vehicle->getWheelInfo(i);
            const btVector3 a = ch * w.m_chassisConnectionPointCS;
            // A wheel's ray runs from its mounting point down by the suspension's rest length plus
            // the wheel's radius.
            const btVector3 b = a + ch.getBasis() * w.m_wheelDirectionCS * (w.getSuspensionRestLength() + w.m_wheelsRadius);
            lo.setMin(a);
            lo.setMin(b);
            hi.setMax(a);
            hi.setMax(b);
        }
        // Actions run after the bodies have moved, so the rays start from the new pose, not the
        // one measured above. At 25 m/s along an axis the margin is 25 × 0.02 + 0.1 = 0.6 m.
        const btVector3 room = chassis->getLinearVelocity().absolute() * static_cast<btScalar>(Clock::kFixedDeltaTime) + btVector3(0.1f, 0.1f, 0.1f);
        raycaster->gather(lo - room, hi + room);
        // With 0 substeps Bullet takes exactly one step of the given length and does no time
        // keeping of its own; run() already does that.
        world.stepSimulation(static_cast<btScalar>(Clock::kFixedDeltaTime), 0);
        // Overlaps with a real penetration, compared with the last step's.
        previous.swap(overlaps);
        overlaps.clear();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(m);
            const bool trigger = !man->getBody0()->hasContactResponse() || !man->getBody1()->hasContactResponse();
            if (!trigger) continue;
            for (int j = 0; j < man->getNumContacts(); ++j) {
                // A manifold can hold points that are close but not yet touching; a negative
                // distance means real overlap.
                if (man->getContactPoint(j).getDistance() < 0) {
                    // Ordering the two addresses gives a pair the same key whichever body Bullet
                    // lists first; otherwise a swap would count as an exit and an enter.
                    overlaps.emplace_back(std::min<const void*>(man->getBody0(), man->getBody1()),
                                          std::max<const void*>(man->getBody0(), man->getBody1()));
                    break;
                }
            }
        }
        // Both searches below need sorted lists; previous is sorted already, being the last step's
        // overlaps. If the last step had pairs A and B and this one has B and C, C adds an enter
        // and A an exit.
        std::sort(overlaps.begin(), overlaps.end());
        for (const auto& o : overlaps) enters += !std::binary_search(previous.begin(), previous.end(), o);
        for (const auto& o : previous) exits += !std::binary_search(overlaps.begin(), overlaps.end(), o);
    }
    static const VehicleController& defaults() {
        static const VehicleController d;
        return d;
    }
    void run() {
        for (int f = 0; f < kFrames; ++f) {
            time += kFrame;
            accumulator += kFrame;
            // With steps of 0.02 s the first frame, 0.0167 s, runs none and the next five run one
            // each, so six frames give five steps. The sixth lands on 0.02 only up to rounding,
            // and the 1e-9 keeps that step from slipping into the next frame.
            while (accumulator + 1e-9 >= Clock::kFixedDeltaTime) {
                accumulator -= Clock::kFixedDeltaTime;
                physics_step();
            }
        }
    }
};

// Times run() alone, by the wall clock, so building a world is not counted.
template <class World>
double timed_run(World& w) {
    const auto t0 = std::chrono::steady_clock::now();
    w.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PhysicsLayer(benchmark::State& state) {
    long enters = 0, exits = 0;
    float distance = 0;
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<LayerWorld>();
        // Runs before the allocation count is read, so one-time setup in the first frame doesn't
        // show in allocs/frame.
        w->engine.frame(kFrame);  // the first frame settles the bodies into the world
        const long long before = g_allocations.load();
        state.ResumeTiming();
        w->run();
        state.PauseTiming();
        // Overwritten on each iteration, like the counts and the distance, so the counters
        // describe the last run, not a sum.
        allocations = g_allocations.load() - before;
        enters = w->enters;
        exits = w->exits;
        distance = w->bus->object().transform().position().z - kStartZ;
        w.reset();
        state.ResumeTiming();
    }
    // The rate is scaled by the number of iterations, so it gives simulated frames per second of
    // timed running.
    state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["trigger_enters"] = static_cast<double>(enters);
    state.counters["trigger_exits"] = static_cast<double>(exits);
    state.counters["bus_metres"] = distance;
    state.counters["allocs/frame"] = static_cast<double>(allocations) / kFrames;
}
BENCHMARK(BM_PhysicsLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareBullet(benchmark::State& state) {
    long enters = 0, exits = 0;
    float distance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<BareWorld>();
        state.ResumeTiming();
        w->run();
        state.PauseTiming();
        enters = w->enters;
        exits = w->exits;
        // The centre of mass has no z offset from the bus's origin, so this distance compares
        // directly with the layer's. Similar distances and trigger counts show that both worlds
        // did like work.
        distance = w->chassis->getWorldTransform().getOrigin().z() - kStartZ;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["trigger_enters"] = static_cast<double>(enters);
    state.counters["trigger_exits"] = static_cast<double>(exits);
    state.counters["bus_metres"] = distance;
}
BENCHMARK(BM_BareBullet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both runs back to back in each iteration, so that the ratio sees the same machine load.
// Argument 0: bare Bullet with its own wheel rays; 1: with the wheel rays done as the vehicle
// package does them, which leaves the cost of the layer itself.
void BM_LayerOverBare(benchmark::State& state) {
    const bool gathered = state.range(0) != 0;
    double layer = 0, bare = 0;
    for (auto _ : state) {
        auto a = std::make_unique<LayerWorld>();
        layer += timed_run(*a);
        auto b = std::make_unique<BareWorld>(gathered);
        bare += timed_run(*b);
    }
    // Above 1 the layer is slower: 3 s against 2 s gives 1.5. Totals are divided, not single
    // ratios averaged, and only the timed_run parts enter into it.
    state.counters["ratio"] = layer / bare;
    state.counters["layer_frames/s"] = kFrames * static_cast<double>(state.iterations()) / layer;
    state.counters["bare_frames/s"] = kFrames * static_cast<double>(state.iterations()) / bare;
}
// Runs for at least 3 s, so that the ratio rests on more than a brief sample.
BENCHMARK(BM_LayerOverBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
