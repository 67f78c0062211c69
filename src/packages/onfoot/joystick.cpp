/*
 * Turns one pointer's press and drag into two axes and a knob position. A press claims pointer_,
 * drags from that pointer go through follow, and lifting it or disabling the widget goes through
 * release.
 */
#include "packages/onfoot/joystick.hpp"

#include "engine/engine.hpp"

namespace kerb {

void Joystick::on_pointer_down(const PointerEvent& event) {
    if (pointer_ >= 0) return;
    pointer_ = event.pointer_id;
    if (GameObject* k = knob.get())
        if (auto* r = k->get_component<UIRect>()) {
            // Taken before follow moves the knob, since later offsets are added to it.
            knob_rest_ = r->anchored_position;
            knob_moved_ = true;
        }
    follow(event.position);
}

void Joystick::on_drag(const PointerEvent& event) {
    if (event.pointer_id == pointer_) follow(event.position);
}

void Joystick::on_pointer_up(const PointerEvent& event) {
    if (event.pointer_id == pointer_) release();
}

void Joystick::on_disable() {
    // A hidden joystick gets no release; letting go here keeps a stale push from walking
    // the driver when it is shown again.
    release();
}

void Joystick::follow(Vec2 pointer) {
    const auto* rect = object().get_component<UIRect>();
    if (!rect || movement_range <= 0) {
        axes_ = {0, 0};
        return;
    }
    Vec2 offset = pointer - rect->canvas_rect().center();
    const float length = glm::length(offset);
    // With a range of 100, an offset of (150, 0) is cut to (100, 0) and reads (1, 0), while (30,
    // 40) is kept and reads (0.3, 0.4).
    if (length > movement_range) offset *= movement_range / length;
    axes_ = offset / movement_range;
    place_knob(offset);
}

void Joystick::release() {
    pointer_ = -1;
    axes_ = {0, 0};
    place_knob({0, 0});
    knob_moved_ = false;
}

void Joystick::place_knob(Vec2 offset) {
    // Without a press there is no rest position to return to, and disabling an untouched joystick
    // would move the knob to (0, 0).
    if (!knob_moved_) return;
    if (GameObject* k = knob.get())
        if (auto* r = k->get_component<UIRect>()) r->anchored_position = knob_rest_ + offset;
}

}  // namespace kerb
