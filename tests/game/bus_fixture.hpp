/*
 * Lets driving tests run frame by frame on a level that needs no shipped content. Constructing a
 * BusTest registers build_bus_level as the loader of "Bus", and start() loads it, runs one frame
 * and only then looks up the components. Until start() has run, the fixture's pointers are null
 * and bus() must not be called. The objects find each other by name, tag and child path, so
 * renaming one here can break a lookup elsewhere.
 */
#pragma once
// A small drivable level built in code: flat ground, four buses under "Cars" (each with its
// hull tagged "Player", its brake lights under body/BackLightFlare and its front view point),
// the vehicle input, the level's vehicle manager, the camera rig with the bus camera, and a
// level controller with the few objects it needs.

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "game/install.hpp"
#include "game/play/bus_camera.hpp"
#include "game/play/bus_controller.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/level_vehicle_manager.hpp"
#include "game/play/vehicle_input.hpp"
#include "physics/colliders.hpp"
#include "physics/rigidbody.hpp"

namespace kerb::test {

inline GameObject& make_bus(Engine& e, GameObject& cars, const std::string& name) {
    GameObject& bus = e.create_object(name, &cars);
    bus.transform().set_local_position({0, 0.2f, 0});
    bus.add_component<Rigidbody>();
    bus.add_component<BusController>();
    GameObject& hull = e.create_object("Hull", &bus);
    hull.set_tag("Player");
    BoxCollider& box = hull.add_component<BoxCollider>();
    // Centred at 2.1 and 2.6 high, the hull spans 0.8 to 3.4 above the bus origin. Its front face
    // is at z 6, so FrontView at 6.3 sits just ahead of it.
    box.set_size({2.5f, 2.6f, 12.0f});
    box.set_center({0, 2.1f, 0});
    GameObject& body = e.create_object("body", &bus);
    GameObject& flare = e.create_object("BackLightFlare", &body);
    flare.add_component<LensFlare>().set_enabled(false);
    GameObject& right = e.create_object("RightFlare", &flare);
    right.add_component<LensFlare>().set_enabled(false);
    e.create_object("FrontView", &bus).transform().set_local_position({0, 2.7f, 6.3f});
    // All the buses are built on the same spot, so they start inactive to keep their bodies from
    // overlapping.
    bus.set_active(false);
    return bus;
}

inline bool build_bus_level(Engine& e, Scene&, std::string&) {
    GameObject& ground = e.create_object("Ground");
    // Half the box's height of 1 below zero, which puts the surface at y = 0.
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>().set_size({400, 1, 400});

    GameObject& rig = e.create_object("CameraRig");
    BusCamera& cam = rig.add_component<BusCamera>();

    GameObject& cars = e.create_object("Cars");
    cars.set_tag("Cars");
    for (int i = 1; i <= 4; ++i) make_bus(e, cars, "Bus" + std::to_string(i));
    // Looked up through the parent, since Bus1 is inactive at this point.
    cam.targetfrontPOS = ref(cars.child("Bus1/FrontView"));

    GameObject& input = e.create_object("InputController");
    VehicleInput& vi = input.add_component<VehicleInput>();
    vi.cameramaxval = 14;
    vi.cameraminval = 9;
    GameObject& drifton = e.create_object("DriftOn");
    drifton.set_active(false);
    vi.drifton = ref(&drifton);

    e.create_object("VehicleManager").add_component<LevelVehicleManager>();

    GameObject& manager = e.create_object("LevelManager");
    GameplayScript& g = manager.add_component<GameplayScript>();
    g.levelTime = 300;
    g.cam = ref(&rig);
    return true;
}

class BusTest : public ::testing::Test {
protected:
    Engine e;
    GameplayScript* level = nullptr;
    VehicleInput* input = nullptr;
    BusCamera* camera = nullptr;
    LevelVehicleManager* manager = nullptr;

    BusTest() {
        install_game(e);
        e.register_scene("Bus", build_bus_level);
    }

    /// Loads the level, runs its first frame and confirms the objective.
    void start(bool confirm = true) {
        ASSERT_TRUE(e.load_scene_now("Bus"));
        e.frame(1.0 / 60.0);
        level = e.find_object_of_type<GameplayScript>();
        input = e.find_object_of_type<VehicleInput>();
        camera = e.find_object_of_type<BusCamera>();
        manager = e.find_object_of_type<LevelVehicleManager>();
        // Passing false leaves the objective unanswered, for tests of the level before driving
        // begins.
        if (confirm) level->ObjectiveOkButton();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(1.0 / 60.0);
    }
    // The cast is unchecked: the input's target has to be a BusController.
    BusController* bus() const { return static_cast<BusController*>(input->target.get()); }
    // Counts from 0, so 0 is Bus1 and 3 is Bus4.
    GameObject* bus_object(int i) { return e.find("Cars")->child(static_cast<std::size_t>(i)); }
};

}  // namespace kerb::test
