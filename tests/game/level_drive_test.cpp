// A careful driver on the shipped levels: an autopilot that drives only through the vehicle
// input's commands and the door button, at town speeds, stopping in every bay. It must finish
// each level with about a third of the starting time left.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "game/install.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/objectives/parking_position_script.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kCruise = 9.0f;  // m/s, about 32 km/h
constexpr float kTurn = 4.5f;    // m/s through the junctions
constexpr double kReaction = 0.6;  // s before the driver presses the door button

struct Waypoint {
    float x, z;
    const char* bay = nullptr;  // stop here: the bay object's name
    float speed = kCruise;
};

struct Route {
    const char* scene;
    std::vector<Waypoint> points;
};

const Route kRoutes[] = {
    {"Level1",
     {{2.25f, 50}, {6.3f, 68}, {6.3f, 82, "StopBay1"}, {6.3f, 96}, {2.25f, 110}, {2.25f, 136, nullptr, kTurn},
      {9, 147.75f, nullptr, kTurn}, {22, 147.75f}, {104, 147.75f}, {116, 143.7f}, {125, 143.7f, "FinalBay"}}},
    {"Level2",
     {{2.25f, 50}, {6.3f, 68}, {6.3f, 82, "StopBay1"}, {6.3f, 96}, {2.25f, 110}, {2.25f, 142}, {6.3f, 158},
      {6.3f, 172, "StopBay2"}, {6.3f, 186}, {2.25f, 200}, {2.25f, 246, nullptr, kTurn}, {-5, 262.25f, nullptr, kTurn},
      {-18, 262.25f}, {-99, 262.25f}, {-111, 266.3f}, {-120, 266.3f, "FinalBay"}}},
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.scene; }

float wrap(float degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

class Autopilot {
public:
    Autopilot(Engine& e, const Route& route) : e_(e), route_(route) {}

    /// Drives one frame; false once the route is done.
    bool step() {
        auto* input = e_.find_object_of_type<VehicleInput>();
        VehicleController* bus = input->target.get();
        if (next_ >= route_.points.size()) return false;
        const Waypoint& w = route_.points[next_];
        const Vec3 p = bus->transform().position();
        const float dx = w.x - p.x, dz = w.z - p.z;
        const float dist = std::hypot(dx, dz);
        const float v = bus->forward_speed();

        if (w.bay) {
            GameObject* bay = e_.find(w.bay);
            ParkingBay* script = bay ? bay->get_component<ParkingBay>() : nullptr;
            if (!script || script->isPassengerIsInTheBus) {  // released (or gone): drive on
                ++next_;
                return next_ < route_.points.size();
            }
            if (script->isReadyTostartParking) {
                input->SetRaceInput(0);
                input->SetSteerInput(0);
                if (auto* stop = dynamic_cast<ParkingPositionScript*>(script); stop && stop->OpenGateButton->active_self()) {
                    if (waited_ >= kReaction) {
                        stop->DoorOpenButtonClicked();
                        waited_ = 0;
                    } else {
                        waited_ += kFrame;
                    }
                }
                return true;
            }
        } else if (dist < 5.0f) {
            ++next_;
            return true;
        }

        // Steer for the point.
        const float heading = glm::degrees(std::atan2(bus->transform().forward().x, bus->transform().forward().z));
        const float error = wrap(glm::degrees(std::atan2(dx, dz)) - heading);
        input->SetSteerInput(std::clamp(error / 20.0f, -1.0f, 1.0f));

        // Speed: the point's own, slower towards a stop or a slow point ahead.
        float target = w.speed;
        if (w.bay) target = std::min(target, std::max(0.0f, 0.45f * (dist - 0.5f)));
        if (next_ + 1 < route_.points.size() && route_.points[next_ + 1].speed < target && dist < 20)
            target = std::max(route_.points[next_ + 1].speed, target * dist / 20.0f);
        if (v < target - 0.3f)
            input->SetRaceInput(1);
        else if (v > target + 0.6f && v > 0.3f)
            input->SetRaceInput(-1);
        else
            input->SetRaceInput(0);
        return true;
    }

private:
    Engine& e_;
    const Route& route_;
    std::size_t next_ = 0;
    double waited_ = 0;
};

class CarefulDriver : public ::testing::TestWithParam<Route> {};

TEST_P(CarefulDriver, FinishesWithAboutAThirdOfTheTimeLeft) {
    const Route& route = GetParam();
    Engine e;
    install_game(e);
    std::vector<std::string> scenes;
    std::string error;
    ASSERT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
    e.set_build_scenes(scenes);
    e.set_scene_loader(SceneLoader(KERB_CONTENT_DIR).builder());
    ASSERT_TRUE(e.load_scene_now(route.scene));
    e.frame(kFrame);
    auto* level = e.find_object_of_type<GameplayScript>();
    const float start = level->levelTime;
    level->ObjectiveOkButton();
    Autopilot pilot(e, route);
    int frames = 0;
    while (!level->isGameComplete && !level->isGameFailed && frames < 60 * 600) {
        pilot.step();
        e.frame(kFrame);
        ++frames;
    }
    ASSERT_TRUE(level->isGameComplete) << route.scene << " after " << frames / 60.0 << " s";
    const float used = start - level->levelTime;
    std::printf("%s: %.1f s of %.0f used, %.0f%% left\n", route.scene, used, start, 100.0f * level->levelTime / start);
    EXPECT_GT(level->levelTime / start, 0.25f);
    EXPECT_LT(level->levelTime / start, 0.42f);
}

INSTANTIATE_TEST_SUITE_P(Levels, CarefulDriver, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace kerb::test
