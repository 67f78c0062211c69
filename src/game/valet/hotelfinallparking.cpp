/*
 * Times the stay in the final bay through the progress image's fill, then works on the parked bus
 * for as long as `Isfinalparking` stays set. The parked work mostly sets the same states again
 * each frame, so only the camera target's turn builds up.
 */
#include "game/valet/hotelfinallparking.hpp"

#include "engine/engine.hpp"
#include "game/onfoot/on_foot_common.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/valet/bay_wait.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void Hotelfinallparking::on_trigger_enter(Collider& other) { begin_bay_wait(other, parkingimage, Isfinalparking); }

void Hotelfinallparking::on_trigger_exit(Collider&) { end_bay_wait(parkingimage, Isfinalparking); }

void Hotelfinallparking::update() {
    Image* image = parkingimage.get();
    if (!image || !Isfinalparking) return;
    if (image->fill_amount() < 1.0f) image->set_fill_amount(image->fill_amount() + static_cast<float>(engine().clock().delta_time()));
    // A full fill does not end `update`, unlike in the entrance bay: later frames skip the
    // addition above and fall through to the parked step again.
    if (image->fill_amount() != 1.0f) return;

    if (GameObject* bus = chosen_bus_target<GameObject>(engine(), {car1, car2, car3, car4}))
        if (auto* body = bus->get_component<Rigidbody>()) body->set_is_kinematic(true);
    if (GameObject* target = chosen_bus_target<GameObject>(engine(), {car1com, car2com, car3com, car4com})) {
        Vec3 e = target->transform().euler_angles();
        // At 60 frames a second this is 30 degrees a second, and a full circle takes 720 frames.
        e.y += kTurnPerFrame;
        target->transform().set_euler_angles(e);
    }
    if (GameplayScript* level = scene_level_controller(engine())) level->HideGameButtons();
    if (FollowCamera* camera = scene_follow_camera(engine())) camera->follow_velocity = false;
    image->set_enabled(false);
    if (GameObject* path = object().child("parking path")) path->set_active(false);
}

}  // namespace kerb
