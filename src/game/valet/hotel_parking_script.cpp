/*
 * Runs the entrance bay from the trigger callbacks' flag and the progress image's fill. The fill
 * doubles as the elapsed wait, so there is no separate timer, and without an image the wait never
 * advances. A full fill leads to the parked step and its objective dialog, whose OK passes control
 * to the scene's `ParkingboyScript` by enabling its box collider.
 */
#include "game/valet/hotel_parking_script.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/valet/bay_wait.hpp"
#include "game/valet/parkingboy_script.hpp"
#include "physics/colliders.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void HotelParkingScript::update() {
    Image* image = parkingimage.get();
    if (!image || !isparkingtrue || image->fill_amount() >= 1.0f) return;
    // The clamp makes the fill land on exactly 1, which the parked step tests for: 0.98 plus a
    // 0.03 s frame gives 1, not 1.01. On the next frame the check above returns, so the step runs
    // once per wait.
    image->set_fill_amount(std::clamp(image->fill_amount() + static_cast<float>(engine().clock().delta_time()), 0.0f, 1.0f));
    PlayerParkingPostionTransform();
}

void HotelParkingScript::on_trigger_enter(Collider& other) { begin_bay_wait(other, parkingimage, isparkingtrue); }

void HotelParkingScript::on_trigger_exit(Collider&) {
    end_bay_wait(parkingimage, isparkingtrue);
    set_shown(parkingimageobject, true);
    set_shown(hotelparkingpath, true);
    set_shown(parkingboypath, false);
}

void HotelParkingScript::PlayerParkingPostionTransform() {
    Image* image = parkingimage.get();
    if (!image || image->fill_amount() != 1.0f) return;
    if (GameplayScript* level = scene_level_controller(engine())) level->HideGameButtons();
    // Only the component is switched off; the fill stays at 1 until a collider leaves, which keeps
    // the wait from starting over.
    image->set_enabled(false);
    if (Rigidbody* body = chosen_bus_target<Rigidbody>(engine(), {car1, car2, car3, car4})) body->set_is_kinematic(true);
    set_shown(parkingimageobject, false);
    set_shown(exitcarbutton, true);
    set_shown(hotelparkingpath, false);
    set_shown(parkingboypath, true);
    set_shown(hotelparkingobjectivedialouge, true);
}

void HotelParkingScript::OKhotelparkingobjectivedialougeclicked() {
    ParkingboyScript* handover = engine().find_object_of_type<ParkingboyScript>();
    if (handover) set_shown(handover->arrow, true);
    set_shown(hotelparkingobjectivedialouge, false);
    if (handover)
        if (auto* box = handover->object().get_component<BoxCollider>()) box->set_enabled(true);
}

}  // namespace kerb
