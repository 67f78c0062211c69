// The level scenes as shipped in content/: they load, carry what every level needs, and the
// passenger stops work there with real physics.

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "engine/scene_loader.hpp"
#include "engine/sound_loader.hpp"
#include "game/install.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/objectives/parking_position_script.hpp"
#include "game/play/game_complete_script.hpp"
#include "game/play/game_fail_script.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/pause_menu_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "physics/colliders.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/rigidbody.hpp"

namespace kerb::test {
namespace {

class LevelScene : public ::testing::TestWithParam<const char*> {
protected:
    Engine e;
    LevelScene() {
        install_game(e);
        std::vector<std::string> scenes;
        std::string error;
        EXPECT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
        e.set_build_scenes(scenes);
        e.set_scene_loader(SceneLoader(KERB_CONTENT_DIR).builder());
        load_sounds(e.audio(), std::filesystem::path(KERB_CONTENT_DIR) / "sounds", e.log());
    }
    void load() {
        const auto from = e.log().size();
        ASSERT_TRUE(e.load_scene_now(GetParam())) << (e.log().size() > from ? e.log().lines(from).back() : "");
        e.frame(1.0 / 60.0);
    }
    GameObject* object(std::string_view path) {
        GameObject* found = nullptr;
        e.visit_objects(true, [&](GameObject& o) {
            if (found) return false;
            // Paths from a root, inactive objects included.
            if (o.parent()) return true;
            const auto slash = path.find('/');
            if (o.name() != path.substr(0, slash)) return true;
            found = slash == std::string_view::npos ? &o : o.child(path.substr(slash + 1));
            return found == nullptr;
        });
        return found;
    }
};

TEST_P(LevelScene, CarriesTheFourBusesInGarageOrder) {
    load();
    GameObject* cars = e.find_with_tag("Cars");
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->name(), "Cars");
    ASSERT_EQ(cars->child_count(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        GameObject* bus = cars->child(i);
        SCOPED_TRACE(bus->name());
        EXPECT_EQ(bus->name(), "Bus" + std::to_string(i + 1));
        EXPECT_NE(bus->get_component<Rigidbody>(), nullptr);
        EXPECT_NE(bus->get_component<VehicleController>(), nullptr);
        GameObject* flare = bus->child("body/BackLightFlare");
        ASSERT_NE(flare, nullptr);
        EXPECT_NE(flare->get_component<LensFlare>(), nullptr);
        ASSERT_NE(flare->child(std::size_t{0}), nullptr);
        EXPECT_NE(flare->child(std::size_t{0})->get_component<LensFlare>(), nullptr);
        bool player = false, sitcar = false;
        std::function<void(GameObject&)> walk = [&](GameObject& o) {
            if (o.get_component<Collider>()) {
                player |= o.compare_tag("Player");
                sitcar |= o.compare_tag("sitcar");
            }
            for (std::size_t c = 0; c < o.child_count(); ++c) walk(*o.child(c));
        };
        walk(*bus);
        EXPECT_TRUE(player);
        EXPECT_TRUE(sitcar);
        EXPECT_EQ(bus->active_self(), i == 0);  // the first bus: "SelectedVehicle" absent
    }
}

TEST_P(LevelScene, StartsInTheBriefingWithBothSetsOfHandlers) {
    load();
    auto* level = e.find_object_of_type<GameplayScript>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(e.clock().time_scale(), 0.0);
    EXPECT_GT(level->levelTime, 30.0f);
    EXPECT_TRUE(level->objectivePanel->active_self());
    ASSERT_GE(level->GameButtons.size(), 3u);
    for (auto& b : level->GameButtons) EXPECT_FALSE(b->active_self()) << b->name();
    EXPECT_NE(e.find_object_of_type<PauseMenuScript>(), nullptr);
    ASSERT_TRUE(level->GameCompleteDialog && level->GameFailDialog && level->pausedialouge && level->rateUSDialogue);
    EXPECT_NE(level->GameCompleteDialog->get_component<GameCompleteScript>(), nullptr);
    EXPECT_NE(level->GameFailDialog->get_component<GameFailScript>(), nullptr);
    EXPECT_TRUE(level->RewardText && level->timeRemainingText && level->loadingPanel && level->cam);
    EXPECT_TRUE(level->buttonsTick && level->steeringTick && level->TiltTick);
    EXPECT_NE(e.find("buttonclick"), nullptr);
    EXPECT_NE(e.find_object_of_type<VehicleInput>(), nullptr);
    EXPECT_NE(e.find_object_of_type<ParkingPositionScript>(), nullptr);
    ASSERT_NE(object("FinalBay"), nullptr);
    EXPECT_NE(object("FinalBay")->get_component<FinalPositionScript>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScene, ::testing::Values("Level1", "Level2"));

}  // namespace
}  // namespace kerb::test
