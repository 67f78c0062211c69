#pragma once
// Test scenes for the physics layer, built in code: an engine with physics, helpers for
// ground, boxes and bodies, and a behaviour that writes down every trigger and contact
// callback it gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "physics/colliders.hpp"
#include "physics/install.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb::test {

/// Writes "<object>.<callback>:<other object>" for each callback, in order, into a shared log.
class ContactLog : public Behaviour {
public:
    std::vector<std::string>* log = nullptr;
    void note(const char* what, const GameObject& other) {
        if (log) log->push_back(object().name() + "." + what + ":" + other.name());
    }
    void on_trigger_enter(Collider& c) override { note("enter", c.object()); }
    void on_trigger_stay(Collider& c) override { note("stay", c.object()); }
    void on_trigger_exit(Collider& c) override { note("exit", c.object()); }
    void on_collision_enter(const Collision& c) override {
        note("hit", *c.object);
        last_normal = c.normal;
    }
    void on_collision_stay(const Collision& c) override { note("touch", *c.object); }
    void on_collision_exit(const Collision& c) override { note("part", *c.object); }
    Vec3 last_normal{0, 0, 0};
};

inline int count(const std::vector<std::string>& log, const std::string& entry) {
    int n = 0;
    for (const auto& s : log) n += s == entry;
    return n;
}

/// An engine with physics and helpers; one per case where a test loops over cases.
struct PhysicsScene {
    std::vector<std::string> log;  // outlives the engine, whose teardown may still write
    Engine engine;
    PhysicsWorld* world = nullptr;

    PhysicsScene() {
        install_physics(engine);
        world = physics_world(engine);
    }

    /// One frame holding exactly one physics step.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(Clock::kFixedDeltaTime);
    }

    GameObject& box(const std::string& name, const Vec3& pos, const Vec3& size, bool trigger = false, GameObject* parent = nullptr) {
        GameObject& o = engine.create_object(name, parent);
        o.transform().set_position(pos);
        BoxCollider& c = o.add_component<BoxCollider>();
        c.set_size(size);
        c.set_is_trigger(trigger);
        return o;
    }
    /// A static slab whose top face is at y = 0.
    GameObject& ground(float half_width = 50.0f) { return box("Ground", Vec3(0, -0.5f, 0), Vec3(half_width * 2, 1, half_width * 2)); }
    Rigidbody& body(GameObject& o, float mass = 1.0f, bool kinematic = false) {
        Rigidbody& rb = o.add_component<Rigidbody>();
        rb.set_mass(mass);
        rb.set_is_kinematic(kinematic);
        return rb;
    }
    ContactLog& listen(GameObject& o) {
        ContactLog& l = o.add_component<ContactLog>();
        l.log = &log;
        return l;
    }
};

struct PhysicsFixture : ::testing::Test, PhysicsScene {};

}  // namespace kerb::test
