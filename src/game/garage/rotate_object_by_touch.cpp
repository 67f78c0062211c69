/*
 * Yaws the object against the horizontal drag: an axis of 2 at the default speed turns it by -10
 * degrees.
 */
#include "game/garage/rotate_object_by_touch.hpp"

#include "engine/object.hpp"
#include "game/garage/drag_area.hpp"

namespace kerb {

void RotateObjectByTouch::update() {
    const DragArea* area = touchArea.get();
    if (!area || !area->is_active_and_enabled() || !area->held()) return;
    const float turn = -(area->pointer_axis().x * rotateSpeed);
    if (turn != 0.0f) transform().rotate({0.0f, turn, 0.0f}, false);
}

}  // namespace kerb
