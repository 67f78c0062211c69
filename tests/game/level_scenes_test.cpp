// The level scenes as shipped in content/: every level of the build's scene list that is made
// loads and carries what every level needs. The levels are read from the build list when the tests run, so a level is checked the day it
// is made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>

#include "engine/engine.hpp"
#include "engine/lens_flare.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/scene_loader.hpp"
#include "engine/sound_loader.hpp"
#include "game/install.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/play/game_complete_script.hpp"
#include "game/play/game_fail_script.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/pause_menu_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "game/route/stunt_zones.hpp"
#include "physics/colliders.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/rigidbody.hpp"

namespace kerb::test {
namespace {

// One level of the build, loaded into an engine of its own with the game's content.
class LevelScene {
public:
    Engine e;
    explicit LevelScene(std::string name) : name_(std::move(name)) {
        install_game(e);
        std::vector<std::string> scenes;
        std::string error;
        EXPECT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
        e.set_build_scenes(scenes);
        e.set_scene_loader(SceneLoader(KERB_CONTENT_DIR).builder());
        load_sounds(e.audio(), std::filesystem::path(KERB_CONTENT_DIR) / "sounds", e.log());
    }
    // Loads the level and plays its first frame; false, with the log's last line, when it fails.
    ::testing::AssertionResult load() {
        const auto from = e.log().size();
        if (!e.load_scene_now(name_))
            return ::testing::AssertionFailure() << name_ << ": " << (e.log().size() > from ? e.log().lines(from).back() : "");
        e.frame(1.0 / 60.0);
        return ::testing::AssertionSuccess();
    }
    // A level not made yet holds one root, "Placeholder".
    bool placeholder() {
        const auto& roots = e.active_scene()->roots();
        return roots.size() == 1 && roots.front()->name() == "Placeholder";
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

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Runs `check` on each made level of the build ("Level" and a number), in build order, each
// loaded once: a level that does not load is reported and passed over, as are placeholders (a
// failed ASSERT in `check` ends that level's check). At least Level1 and Level2 must be checked,
// or every check below would pass on an empty list.
void for_each_level(const std::function<void(LevelScene&)>& check) {
    std::vector<std::string> scenes;
    std::string error;
    ASSERT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
    static const std::regex level_name("Level[0-9]+");
    int checked = 0;
    for (const std::string& name : scenes) {
        if (!std::regex_match(name, level_name)) continue;
        SCOPED_TRACE(name);
        LevelScene level(name);
        const ::testing::AssertionResult loaded = level.load();
        EXPECT_TRUE(loaded);
        if (!loaded || level.placeholder()) continue;
        ++checked;
        check(level);
    }
    EXPECT_GE(checked, 2);
}

// Runs `check` on each scene of the build that is played as a level (it holds a
// GameplayScript): the made levels and the small levels that try out one objective each.
void for_each_played_scene(const std::function<void(LevelScene&)>& check) {
    std::vector<std::string> scenes;
    std::string error;
    ASSERT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
    int checked = 0;
    for (const std::string& name : scenes) {
        SCOPED_TRACE(name);
        LevelScene level(name);
        const ::testing::AssertionResult loaded = level.load();
        EXPECT_TRUE(loaded);
        if (!loaded || !level.e.find_object_of_type<GameplayScript>()) continue;
        ++checked;
        check(level);
    }
    EXPECT_GE(checked, 2);
}

// The made levels of the build, in build order.
std::vector<std::string> made_levels() {
    std::vector<std::string> levels;
    for_each_level([&](LevelScene& level) { levels.push_back(level.name()); });
    return levels;
}

TEST(LevelScenes, TheFirstTwoLevelsAreMadeAndEveryOtherLevelOfTheBuildLoads) {
    // Finding the made levels loads every level of the build; Level1 and Level2 must be among
    // them, or the checks below would pass on an empty list.
    const std::vector<std::string> levels = made_levels();
    ASSERT_GE(levels.size(), 2u);
    EXPECT_EQ(levels[0], "Level1");
    EXPECT_EQ(levels[1], "Level2");
}

TEST(LevelScenes, CarryTheFourBusesInGarageOrder) {
    for_each_level([](LevelScene& level) {
        GameObject* cars = level.e.find_with_tag("Cars");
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
    });
}

TEST(LevelScenes, StartInTheBriefingWithBothSetsOfHandlers) {
    for_each_level([](LevelScene& scene) {
        Engine& e = scene.e;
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
        // Only two things win a level: the terminal bay's passenger getting off, and a stunt
        // course's finish; a level with neither could never be completed. Either may start
        // hidden (a terminal revealed by the last stop).
        bool winnable = false;
        e.visit_objects(true, [&](GameObject& o) {
            winnable |= o.get_component<FinalPositionScript>() != nullptr || o.get_component<StuntFinalPosition>() != nullptr;
            return true;
        });
        EXPECT_TRUE(winnable);
    });
}

// The timer's first text is written by hand beside the level's time, and shows through the
// briefing until the clock runs: a level whose time was changed without it opens on a time
// the level does not give, and the timer jumps when play starts.
TEST(LevelScenes, ShowTheirOwnTimeOnTheTimerThroughTheBriefing) {
    for_each_level([](LevelScene& scene) {
        auto* level = scene.e.find_object_of_type<GameplayScript>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(level->timeRemainingText);
        EXPECT_EQ(level->timeRemainingText->text, GameplayScript::format_time_left(level->levelTime));
    });
}

// Road and pavement pieces are sized per instance while their texture repeats are written
// beside the size: a piece stretched without its repeats shows smeared or squashed markings.
TEST(LevelScenes, RoadAndPavementTexturesRepeatAtTheirOwnLength) {
    struct Repeat {
        const char* texture;
        Vec2 metres;  // across (x) and along (z) the box, per repeat
    };
    const Repeat repeats[] = {{"road", {9, 10}}, {"pavement", {2, 2}}};
    for_each_level([&](LevelScene& level) {
        int pieces = 0;
        level.e.visit_objects(true, [&](GameObject& o) {
            auto* renderer = o.get_component<MeshRenderer>();
            auto* filter = o.get_component<MeshFilter>();
            if (!renderer || !filter) return true;
            for (const Repeat& r : repeats) {
                if (renderer->texture != r.texture) continue;
                ++pieces;
                const Vec3 size = filter->size();
                EXPECT_NEAR(renderer->texture_scale.x, size.x / r.metres.x, 1e-3f) << o.name();
                EXPECT_NEAR(renderer->texture_scale.y, size.z / r.metres.y, 1e-3f) << o.name();
            }
            return true;
        });
        EXPECT_GT(pieces, 0);
    });
}

// What a player can press while driving lies apart on the screen: of two buttons drawn one
// over the other, the top one takes every press on the overlap (the on-foot levels' EXIT BUS
// once lay over DRIFT, so a drift got the driver out of the bus).
TEST(LevelScenes, WhatCanBePressedInPlayLiesApart) {
    for_each_played_scene([](LevelScene& scene) {
        Engine& e = scene.e;
        auto* level = e.find_object_of_type<GameplayScript>();
        ASSERT_NE(level, nullptr);
        level->ObjectiveOkButton();
        for (int i = 0; i < 5; ++i) e.frame(1.0 / 60.0);
        struct Pressable {
            GameObject* object;
            Rect rect;
        };
        std::vector<Pressable> pressable;
        for (GameObject* o : e.ui().draw_order()) {
            const auto* button = o->get_component<Button>();
            const auto* trigger = o->get_component<EventTrigger>();
            if (!(button && button->enabled()) && !(trigger && trigger->enabled())) continue;
            if (const auto* r = o->get_component<UIRect>()) pressable.push_back({o, r->canvas_rect()});
        }
        ASSERT_GE(pressable.size(), 3u);
        auto within = [](const GameObject* o, const GameObject* of) {
            for (const GameObject* p = o->parent(); p; p = p->parent())
                if (p == of) return true;
            return false;
        };
        for (std::size_t i = 0; i < pressable.size(); ++i)
            for (std::size_t j = i + 1; j < pressable.size(); ++j) {
                const Pressable &a = pressable[i], &b = pressable[j];
                if (within(a.object, b.object) || within(b.object, a.object)) continue;
                const float w = std::min(a.rect.x + a.rect.width, b.rect.x + b.rect.width) - std::max(a.rect.x, b.rect.x);
                const float h = std::min(a.rect.y + a.rect.height, b.rect.y + b.rect.height) - std::max(a.rect.y, b.rect.y);
                EXPECT_FALSE(w > 0 && h > 0) << a.object->name() << " and " << b.object->name() << " overlap by " << w << " x " << h;
            }
    });
}

}  // namespace
}  // namespace kerb::test
