// The four buses of the garage, from the game's own prefabs: each runs straight and upright, and the
// ratings the garage shows rank the buses as driving them does (top speed, pull away, braking)
// and as their tyres do (grip).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "game/garage/car_info.hpp"
#include "game/install.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

constexpr std::array<const char*, 4> kBuses{"CityBus", "Shuttle", "Coach", "DoubleDecker"};

// A long flat road with the four buses side by side, far enough apart never to touch; there is
// no HUD for the nitro's gauge.
std::string track_scene() {
    std::string buses;
    for (std::size_t i = 0; i < kBuses.size(); ++i)
        buses += R"(, { "prefab": "garage/)" + std::string(kBuses[i]) + R"(", "name": ")" + kBuses[i] + R"(", "position": [)" +
                 std::to_string(-45 + 30 * static_cast<int>(i)) +
                 R"(, 0.2, 0], "overrides": { ".": { "VehicleNitro": { "nitrobar": null } } } })";
    return R"({ "objects": [
        { "name": "Ground", "position": [0, -0.5, 950],
          "components": [ { "type": "BoxCollider", "fields": { "size": [240, 1, 2000] } } ] })" +
           buses + "] }";
}

struct Measured {
    float pull = 0;      // m/s after 4 s from rest at full throttle
    float top = 0;       // m/s after 40 s at full throttle
    float braking = 0;   // m/s^2 on average from 15 to 5 m/s at full brake
    float grip = 0;      // the tyres' friction
    const CarInfo* info = nullptr;
};

// For every two buses, a higher rating means a higher measure, and equal ratings are not asked for.
void expect_same_order(const std::array<Measured, 4>& m, float CarInfo::*rating, float Measured::*measure, const char* what) {
    for (std::size_t a = 0; a < m.size(); ++a) {
        for (std::size_t b = 0; b < m.size(); ++b) {
            if (m[a].info->*rating < m[b].info->*rating) {
                EXPECT_LT(m[a].*measure, m[b].*measure) << what << ": " << kBuses[a] << " is rated below " << kBuses[b];
            }
        }
    }
}

TEST(BusLineup, RatingsRankTheBusesAsDrivingThemDoes) {
    Engine e;
    install_game(e);
    e.set_build_scenes({"Track"});
    e.register_scene("Track", [](Engine& engine, Scene&, std::string& error) {
        return SceneLoader(KERB_CONTENT_DIR).build_from_text(engine, track_scene(), "track", error);
    });
    ASSERT_TRUE(e.load_scene_now("Track"));
    std::array<VehicleController*, 4> bus{};
    std::array<Measured, 4> m{};
    for (std::size_t i = 0; i < kBuses.size(); ++i) {
        GameObject* o = e.find(kBuses[i]);
        ASSERT_NE(o, nullptr) << kBuses[i];
        bus[i] = o->get_component<VehicleController>();
        m[i].info = o->get_component<CarInfo>();
        ASSERT_NE(bus[i], nullptr) << kBuses[i];
        ASSERT_NE(m[i].info, nullptr) << kBuses[i] << " has no ratings";
        m[i].grip = bus[i]->tire_grip;
    }
    for (int f = 0; f < 30; ++f) e.frame(kFrame);
    for (auto* b : bus) b->set_inputs(0, 1, 0, 0);
    for (int f = 1; f <= 40 * 60; ++f) {
        e.frame(kFrame);
        if (f == 4 * 60)
            for (std::size_t i = 0; i < bus.size(); ++i) m[i].pull = bus[i]->forward_speed();
    }
    for (std::size_t i = 0; i < bus.size(); ++i) {
        m[i].top = bus[i]->forward_speed();
        // Flat out in a straight line, on its wheels and on its heading.
        const Transform& t = bus[i]->transform();
        EXPECT_GT((t.rotation() * Vec3{0, 1, 0}).y, 0.99f) << kBuses[i];
        EXPECT_NEAR(t.position().x, -45.0f + 30.0f * static_cast<float>(i), 1.0f) << kBuses[i];
    }

    // Brake each from above 15 m/s and time the fall from 15 to 5.
    std::array<double, 4> at15{}, at5{};
    for (auto* b : bus) b->set_inputs(0, 0, 1, 0);
    for (int f = 1; f <= 20 * 60; ++f) {
        e.frame(kFrame);
        for (std::size_t i = 0; i < bus.size(); ++i) {
            const float v = bus[i]->forward_speed();
            if (at15[i] == 0 && v <= 15.0f) at15[i] = f * kFrame;
            if (at5[i] == 0 && v <= 5.0f) at5[i] = f * kFrame;
        }
    }
    for (std::size_t i = 0; i < bus.size(); ++i) {
        ASSERT_GT(m[i].top, 15.0f) << kBuses[i] << " never reached 15 m/s";
        ASSERT_GT(at5[i], at15[i]) << kBuses[i];
        m[i].braking = static_cast<float>(10.0 / (at5[i] - at15[i]));
        RecordProperty(std::string(kBuses[i]), testing::PrintToString(std::array<float, 4>{m[i].pull, m[i].top, m[i].braking, m[i].grip}));
        std::printf("%-13s pull %.2f m/s after 4 s, top %.2f m/s, braking %.2f m/s^2, grip %.2f\n", kBuses[i], m[i].pull, m[i].top, m[i].braking,
                    m[i].grip);
    }
    expect_same_order(m, &CarInfo::acceleration, &Measured::pull, "acceleration");
    expect_same_order(m, &CarInfo::speed, &Measured::top, "speed");
    expect_same_order(m, &CarInfo::brakes, &Measured::braking, "brakes");
    expect_same_order(m, &CarInfo::grip, &Measured::grip, "grip");
}

}  // namespace
}  // namespace kerb::test
