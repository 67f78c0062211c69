/*
 * Ends a stunt course from one of two trigger zones. Both let go of the main camera's target, hide
 * the game buttons and disable the zones of the opposite kind, so the first outcome stands. They
 * then report to GameplayScript, and the fail zone also schedules a delayed follow-up.
 */
#include "game/route/stunt_zones.hpp"

#include "engine/engine.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/vehicle/follow_camera.hpp"

namespace kerb {

namespace {

// The follow camera on the main camera stops following the bus.
void release_main_camera(Engine& engine) {
    if (GameObject* cam = engine.find_with_tag("MainCamera"))
        if (auto* follow = cam->get_component<FollowCamera>()) follow->target.reset();
}

void hide_game_buttons(Engine& engine) {
    if (auto* level = engine.find_object_of_type<GameplayScript>()) level->HideGameButtons();
}

// A course may have several zones of a kind (water under each jump): all of them go off.
template <class Zone>
void disable_all(Engine& engine) {
    for (Zone* zone : engine.find_objects_of_type<Zone>()) zone->set_enabled(false);
}

}  // namespace

void StuntFailScript::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("sitcar")) return;
    release_main_camera(engine());
    engine().clock().set_time_scale(kFailedTimeScale);
    if (GameplayScript* level = GameplayScript::instance(engine())) level->LevelFailed();
    // The delay is in game time and the scale has just been halved, so 2 game seconds last about 4
    // real ones.
    invoke("Gameovershow", kGameOverDelay);
    hide_game_buttons(engine());
    disable_all<StuntFinalPosition>(engine());
}

void StuntFailScript::Gameovershow() {
    if (GameplayScript* level = GameplayScript::instance(engine())) level->LevelFailed();
    if (Image* image = failedimage.get()) image->set_enabled(false);
}

void StuntFinalPosition::on_trigger_enter(Collider& other) {
    // This zone checks for a different tag from the fail zone, so a "sitcar" collider does not
    // finish the course.
    if (!other.object().compare_tag("Player")) return;
    release_main_camera(engine());
    hide_game_buttons(engine());
    // SetSteerInput also turns tilt steering off; otherwise the next accelerometer reading would
    // replace the full left lock.
    if (auto* input = engine().find_object_of_type<VehicleInput>()) input->SetSteerInput(-1.0f);
    disable_all<StuntFailScript>(engine());
    if (GameObject* end = engine().find("LevelEnd"))
        if (auto* label = end->get_component<Text>()) label->text = kLevelEndText;
    engine().log().write("final......");
    if (GameplayScript* level = GameplayScript::instance(engine())) level->LevelCompleted();
}

}  // namespace kerb
