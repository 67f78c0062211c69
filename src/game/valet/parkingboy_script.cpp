/*
 * Sequences the key hand-over on two timers started by the dialog's OK: a coroutine that swaps the
 * keys and a delayed call that ends the scene. The take-over then points shared objects at the
 * valet, namely the follow camera's target and the figure held by `ExitCarScript`.
 */
#include "game/valet/parkingboy_script.hpp"

#include "engine/engine.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/on_foot_common.hpp"
#include "game/play/control_options.hpp"
#include "game/valet/hotel_parking_script.hpp"
#include "packages/vehicle/follow_camera.hpp"
#include "physics/colliders.hpp"

namespace kerb {

namespace {
void switch_box(GameObject& object, bool on) {
    if (auto* box = object.get_component<BoxCollider>()) box->set_enabled(on);
}
}  // namespace

void ParkingboyScript::on_trigger_enter(Collider& other) {
    if (!other.object().compare_tag("parkingboy")) return;
    set_shown(parkingboydialouge, true);
    engine().log().write("parking boy is here");
}

void ParkingboyScript::parkingboyokbuttonclicked() {
    set_shown(parkingcharacters, true);
    // Runs alongside the delayed call below. The keys swap at 1.2 s and the figures go at 3.0 s,
    // so the valet shows his key for 1.8 s; a key change longer than the hand-over would finish
    // after the figures are hidden.
    start_coroutine(keychange());
    set_shown(parkingcamera, true);
    for (const Ref<GameObject>* hidden : {&parkingboydialouge, &fakeparkingboy, &myplayer, &parkingboypath, &arrow})
        set_shown(*hidden, false);
    switch_box(object(), false);
    if (auto* bay = engine().find_object_of_type<HotelParkingScript>()) switch_box(bay->object(), false);
    set_shown(maincamerahandle, false);
    // The method is named by a string, which must match its spelling in the type registration.
    invoke("parkingboyscripthandler", kHandOverSeconds);
}

Task ParkingboyScript::keychange() {
    set_shown(businessmankey, true);
    co_await wait_seconds(kKeyChangeSeconds);
    set_shown(businessmankey, false);
    set_shown(valletboykey, true);
}

void ParkingboyScript::parkingboyscripthandler() {
    set_shown(parkingcamera, false);
    set_shown(maincamerahandle, true);
    set_shown(parkingcharacters, false);
    set_shown(parkingboyoriginal, true);
    if (FollowCamera* camera = scene_follow_camera(engine())) camera->target = parkingboycamerapivot;
    set_shown(finalparkingpath, true);
    if (auto* exit = engine().find_object_of_type<ExitCarScript>()) {
        exit->player = parkingboyoriginal;
        exit->playerCom = parkingboyoriginalcom;
    }
}

}  // namespace kerb
