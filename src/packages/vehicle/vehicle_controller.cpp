#include "packages/vehicle/vehicle_controller.hpp"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>

#include "engine/engine.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/physics_world.hpp"
#include "physics/ray_test.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {

// Wheels look for the ground among solid colliders only, never their own body, and stand on
// a fixed stand-in body when the ground is a static collider (Bullet's friction code wants a
// rigid body there). The objects near the wheels are gathered once per step from the
// broadphase, and each wheel's ray is tested against those only.
class WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(PhysicsWorld& world, const btRigidBody& chassis) : world_(&world), chassis_(&chassis) {}

    /// Collects the solid objects whose bounds meet the box around every wheel ray.
    void gather(const btVector3& lo, const btVector3& hi) {
        candidates_.clear();
        struct Collect : btBroadphaseAabbCallback {
            std::vector<const btCollisionObject*>* out = nullptr;
            const btCollisionObject* chassis = nullptr;
            bool process(const btBroadphaseProxy* proxy) override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == chassis || !(proxy->m_collisionFilterGroup & PhysicsWorld::kSolidGroups) || !o->hasContactResponse()) return true;
                const int tag = chassis->getUserIndex2();
                if (tag != 0 && o->getUserIndex2() == tag) return true;
                out->push_back(o);
                return true;
            }
        } collect;
        collect.out = &candidates_;
        collect.chassis = chassis_;
        world_->bullet().getBroadphase()->aabbTest(lo, hi, collect);
    }

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        RayObjectHit hit;
        const btCollisionObject* best = nullptr;
        for (const btCollisionObject* o : candidates_)
            if (ray_test_object(from, to, *o, hit)) best = o;
        if (!best) return nullptr;
        result.m_distFraction = hit.fraction;
        result.m_hitPointInWorld = from.lerp(to, hit.fraction);
        result.m_hitNormalInWorld = hit.normal;
        btRigidBody* body = btRigidBody::upcast(const_cast<btCollisionObject*>(best));
        if (body && !body->isStaticObject()) return body;
        return &world_->fixed_body();
    }

private:
    PhysicsWorld* world_;
    const btRigidBody* chassis_;
    std::vector<const btCollisionObject*> candidates_;
};

float move_towards(float from, float to, float step) {
    if (std::abs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

}  // namespace

// Runs the vehicle inside Bullet's step, after the bodies moved: the inputs of this step,
// whatever order the behaviours ran in.
struct VehicleAction : btActionInterface {
    VehicleController* owner = nullptr;
    void updateAction(btCollisionWorld*, btScalar dt) override { owner->physics_update(dt); }
    void debugDraw(btIDebugDraw*) override {}
};

struct VehicleController::Impl {
    PhysicsWorld* world = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    VehicleAction action;
    bool action_added = false;
    std::uint32_t built_revision = 0;  // body revision the wheels were mounted for
    std::vector<Vec3> built_positions;
    float built_radius = 0, built_rest = 0;
};

VehicleController::VehicleController() : impl_(std::make_unique<Impl>()) { impl_->action.owner = this; }

VehicleController::~VehicleController() { detach_action(); }

Rigidbody* VehicleController::rigidbody() const { return body_.get(); }

void VehicleController::awake() {
    Rigidbody* rb = object().get_component<Rigidbody>();
    if (!rb) rb = &object().add_component<Rigidbody>();
    body_ = ref(rb);
    rb->set_mass(mass);
    rb->set_center_of_mass(center_of_mass);
}

void VehicleController::on_enable() { attach_action(); }
void VehicleController::on_disable() { detach_action(); }
void VehicleController::on_destroy() { detach_action(); }

void VehicleController::attach_action() {
    if (impl_->action_added) return;
    impl_->world = physics_world(engine());
    if (!impl_->world) return;
    impl_->world->bullet().addAction(&impl_->action);
    impl_->action_added = true;
}

void VehicleController::detach_action() {
    if (!impl_->action_added) return;
    impl_->world->bullet().removeAction(&impl_->action);
    impl_->action_added = false;
}

void VehicleController::set_inputs(float steer, float throttle, float brake, float handbrake) {
    steer_ = std::clamp(steer, -1.0f, 1.0f);
    throttle_ = std::clamp(throttle, -1.0f, 1.0f);
    brake_ = std::clamp(brake, 0.0f, 1.0f);
    handbrake_ = std::clamp(handbrake, 0.0f, 1.0f);
}

float VehicleController::forward_speed() const {
    const Rigidbody* rb = body_.get();
    if (!rb) return 0.0f;
    return glm::dot(rb->velocity(), rb->rotation() * kForward);
}

void VehicleController::ensure_vehicle() {
    Rigidbody* rb = body_.get();
    if (!rb || !impl_->world) return;
    const bool fresh = !impl_->vehicle;
    const bool remount = fresh || impl_->built_revision != rb->body_revision() || impl_->built_positions != wheel_positions ||
                         impl_->built_radius != wheel_radius || impl_->built_rest != suspension_rest_length;
    if (!remount) return;
    btRaycastVehicle::btVehicleTuning tuning;
    if (fresh) {
        impl_->raycaster = std::make_unique<WheelRaycaster>(*impl_->world, *rb->bullet_body());
        impl_->vehicle = std::make_unique<btRaycastVehicle>(tuning, rb->bullet_body(), impl_->raycaster.get());
        // +x right, +y up, +z forward, as everywhere in the engine.
        impl_->vehicle->setCoordinateSystem(0, 1, 2);
    }
    btRaycastVehicle& v = *impl_->vehicle;
    // Mounts are kept in the object's axes; Bullet wants them from the centre of mass.
    std::vector<float> rotations;
    for (int i = 0; i < v.getNumWheels(); ++i) rotations.push_back(v.getWheelInfo(i).m_rotation);
    v.m_wheelInfo.clear();
    const Vec3 offset = rb->body_offset();
    for (std::size_t i = 0; i < wheel_positions.size(); ++i) {
        const bool front = static_cast<int>(i) < front_wheels;
        v.addWheel(to_bt(wheel_positions[i] - offset), btVector3(0, -1, 0), btVector3(-1, 0, 0), suspension_rest_length, wheel_radius,
                   tuning, front);
        if (i < rotations.size()) v.getWheelInfo(static_cast<int>(i)).m_rotation = rotations[i];
    }
    v.resetSuspension();
    impl_->built_revision = rb->body_revision();
    impl_->built_positions = wheel_positions;
    impl_->built_radius = wheel_radius;
    impl_->built_rest = suspension_rest_length;
}

void VehicleController::physics_update(double dt_d) {
    Rigidbody* rb = body_.get();
    if (!rb || !rb->in_world() || rb->is_kinematic()) return;
    if (rb->mass() != std::max(mass, 1e-4f)) rb->set_mass(mass);  // the body keeps its own lower bound
    if (rb->center_of_mass() != center_of_mass) rb->set_center_of_mass(center_of_mass);
    ensure_vehicle();
    if (!impl_->vehicle) return;
    btRaycastVehicle& v = *impl_->vehicle;
    const auto dt = static_cast<float>(dt_d);
    const int wheels = v.getNumWheels();
    if (wheels == 0) return;
    const int steered = std::clamp(front_wheels, 0, wheels);
    const int driven = wheels - steered;

    const float speed = forward_speed();
    const float steer = can_control ? steer_ : 0.0f;
    const float throttle = can_control ? throttle_ : 0.0f;
    const float brake = can_control ? brake_ : 0.0f;
    const float handbrake = can_control ? handbrake_ : 0.0f;

    // Steering: less lock at speed, and the wheels turn at a finite rate.
    const float speed_frac = std::clamp(std::abs(speed) / std::max(max_speed, 0.1f), 0.0f, 1.0f);
    const float lock = max_steer_angle * (1.0f + (high_speed_steer_factor - 1.0f) * speed_frac);
    steer_angle_ = move_towards(steer_angle_, steer * lock, steer_speed * dt);

    // Motor: pushes up to the top speed in either direction.
    float drive = 0.0f;
    if (throttle > 0.0f && speed < max_speed) drive = motor_force * throttle;
    if (throttle < 0.0f && speed > -max_reverse_speed) drive = motor_force * throttle;
    // Whenever the motor is not pushing, off the throttle or held back at the top speed, the
    // rolling resistance and the engine's braking act: a vehicle pushed past its top speed (by
    // a boost, or down a slope) slows again rather than keeping its speed for ever.
    const float braking = brake * brake_force + (drive == 0.0f ? coast_brake_force : 0.0f);

    // The wheels' own fields, written directly: Bullet's setters each look the wheel up again
    // through two calls into the library, four times a wheel every step.
    for (int i = 0; i < wheels; ++i) {
        btWheelInfo& w = v.m_wheelInfo[i];
        const bool front = i < steered;
        w.m_suspensionStiffness = suspension_stiffness;
        w.m_wheelsDampingCompression = suspension_compression;
        w.m_wheelsDampingRelaxation = suspension_relaxation;
        w.m_maxSuspensionForce = max_suspension_force;
        w.m_maxSuspensionTravelCm = suspension_travel * 100.0f;
        w.m_rollInfluence = roll_influence;
        const float grip = (!front && !traction_control_) ? tire_grip * drift_grip : tire_grip;
        w.m_frictionSlip = grip;

        w.m_steering = front ? glm::radians(steer_angle_) : 0.0f;

        float force = 0.0f;
        if (!front && driven > 0) {
            force = drive / static_cast<float>(driven);
            // Traction control eases the motor while a driven wheel skids.
            if (traction_control_ && w.m_skidInfo < 0.9f) force *= std::max(w.m_skidInfo, 0.2f);
        }
        // Brake values are impulses per wheel per step; the tyre cannot hold more than its
        // load times its grip, so a hard stop is grip limited.
        float impulse = braking / static_cast<float>(wheels) * dt;
        if (!front && driven > 0) impulse += handbrake * handbrake_force / static_cast<float>(driven) * dt;
        if (impulse > 0.0f) {
            const float hold = std::max(w.m_wheelsSuspensionForce, 0.0f) * dt * grip;
            impulse = std::min(impulse, hold);
            if (brake > 0.01f || handbrake > 0.01f) force = 0.0f;  // Bullet ignores brakes on a wheel under power
        }
        w.m_engineForce = force;
        w.m_brake = impulse;
    }
    // Every wheel's ray, from its mount down through the tyre, inside one box.
    const btTransform& chassis = rb->bullet_body()->getCenterOfMassTransform();
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    for (int i = 0; i < wheels; ++i) {
        const btWheelInfo& w = v.m_wheelInfo[i];
        const btVector3 a = chassis * w.m_chassisConnectionPointCS;
        const btVector3 b = a + chassis.getBasis() * w.m_wheelDirectionCS * (w.getSuspensionRestLength() + w.m_wheelsRadius);
        lo.setMin(a);
        lo.setMin(b);
        hi.setMax(a);
        hi.setMax(b);
    }
    impl_->raycaster->gather(lo, hi);
    v.updateVehicle(dt);
}

void VehicleController::fixed_update() { after_physics_step(); }

void VehicleController::update() {
    if (!impl_->vehicle) return;
    btRaycastVehicle& v = *impl_->vehicle;
    const int n = std::min(static_cast<int>(wheel_objects.size()), v.getNumWheels());
    for (int i = 0; i < n; ++i) {
        GameObject* w = wheel_objects[static_cast<std::size_t>(i)].get();
        if (!w) continue;
        v.updateWheelTransform(i, false);
        w->transform().set_position_and_rotation(wheel_position(i), wheel_rotation(i));
    }
}

void VehicleController::reset_vehicle() {
    Rigidbody* rb = body_.get();
    if (!rb) return;
    const Vec3 fwd = rb->rotation() * kForward;
    Vec3 flat(fwd.x, 0.0f, fwd.z);
    if (glm::length(flat) < 1e-4f) {
        // Standing on its nose or tail: the roof tells where it was heading.
        const Vec3 up = rb->rotation() * kUp;
        flat = Vec3(-up.x, 0.0f, -up.z) * (fwd.y > 0 ? 1.0f : -1.0f);
    }
    const float yaw = glm::length(flat) < 1e-4f ? 0.0f : glm::degrees(std::atan2(flat.x, flat.z));
    rb->teleport(rb->position() + Vec3(0.0f, 1.6f, 0.0f), quat_from_euler(Vec3(0.0f, yaw, 0.0f)));
    rb->set_velocity(Vec3(0.0f));
    rb->set_angular_velocity(Vec3(0.0f));
    steer_angle_ = 0.0f;
    if (impl_->vehicle) impl_->vehicle->resetSuspension();
}

int VehicleController::wheel_count() const { return impl_->vehicle ? impl_->vehicle->getNumWheels() : 0; }

bool VehicleController::wheel_grounded(int i) const {
    if (i < 0 || i >= wheel_count()) return false;
    return impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
}

int VehicleController::grounded_wheel_count() const {
    int n = 0;
    for (int i = 0; i < wheel_count(); ++i) n += wheel_grounded(i) ? 1 : 0;
    return n;
}

Vec3 VehicleController::wheel_position(int i) const {
    if (i < 0 || i >= wheel_count()) return Vec3(0.0f);
    return from_bt(impl_->vehicle->getWheelInfo(i).m_worldTransform.getOrigin());
}

Quat VehicleController::wheel_rotation(int i) const {
    if (i < 0 || i >= wheel_count()) return Quat(1, 0, 0, 0);
    return glm::normalize(from_bt(impl_->vehicle->getWheelInfo(i).m_worldTransform.getRotation()));
}

}  // namespace kerb
