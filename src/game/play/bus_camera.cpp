#include "game/play/bus_camera.hpp"

#include "engine/object.hpp"

namespace kerb {

void BusCamera::CameraButtonClicked() { mode = mode <= kFixed ? kFront : mode - 1; }

void BusCamera::late_update() {
    FollowCamera::late_update();
    if (mode != kFront) return;
    // A camera whose target was taken away (the level ended) stays where it is, in every view.
    if (!target) return;
    GameObject* point = targetfrontPOS ? targetfrontPOS.get() : target.get();
    transform().set_position_and_rotation(point->transform().position(), point->transform().rotation());
}

}  // namespace kerb
