#pragma once
// A bus on a flat road, built in code.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"
#include "packages/install.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/colliders.hpp"
#include "physics/physics_world.hpp"
#include "physics/rigidbody.hpp"

namespace kerb::test {

struct VehicleScene {
    Engine engine;

    VehicleScene() { install_packages(engine); }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(Clock::kFixedDeltaTime);
    }

    /// A static road slab, 1 m thick, its top at y = 0.
    GameObject& road(const Vec3& centre = Vec3(0, 0, 0), const Vec3& size = Vec3(80, 1, 600)) {
        GameObject& o = engine.create_object("Road");
        o.transform().set_position(centre - Vec3(0, 0.5f, 0));
        o.add_component<BoxCollider>().set_size(size);
        return o;
    }

    /// A 12 m bus with its origin at road level, facing `yaw` degrees.
    VehicleController& bus(const std::string& name = "Bus", const Vec3& pos = Vec3(0, 0.1f, 0), float yaw = 0.0f) {
        GameObject& o = engine.create_object(name);
        o.transform().set_position_and_rotation(pos, quat_from_euler(Vec3(0, yaw, 0)));
        o.add_component<Rigidbody>();
        BoxCollider& hull = o.add_component<BoxCollider>();
        hull.set_size(Vec3(2.5f, 2.6f, 11.8f));
        hull.set_center(Vec3(0, 2.0f, 0));
        return o.add_component<VehicleController>();
    }

    static float yaw_of(const Quat& q) {
        const Vec3 f = q * kForward;
        return glm::degrees(std::atan2(f.x, f.z));
    }
    static float tilt_of(const Quat& q) { return glm::degrees(std::acos(std::clamp((q * kUp).y, -1.0f, 1.0f))); }
};

}  // namespace kerb::test
