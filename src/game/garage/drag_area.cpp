/*
 * Sums pointer movement into one frame's travel and tells listeners about drags and their end.
 * Drag events add to the travel, and late_update clears it, so readers have to take the axis
 * before that point in the frame.
 */
#include "game/garage/drag_area.hpp"

#include <algorithm>

#include "engine/ui.hpp"

namespace kerb {

void DragArea::on_pointer_down(const PointerEvent&) { held_ = true; }

void DragArea::on_drag(const PointerEvent& event) {
    travel_ += event.delta;
    notify(on_drag_);
}

void DragArea::on_pointer_up(const PointerEvent&) { end_drag(); }

void DragArea::on_disable() {
    travel_ = {0, 0};
    // Disabling in mid-drag ends the drag here, so end listeners are not left waiting for a
    // release; with no pointer held they are not called.
    if (held_) end_drag();
}

void DragArea::end_drag() {
    held_ = false;
    notify(on_end_);
}

void DragArea::late_update() { travel_ = {0, 0}; }

void DragArea::notify(const std::vector<Listener>& listeners) {
    // A listener may add or remove listeners; call the ones there were at the start.
    const std::vector<Listener> calls = listeners;
    for (const auto& l : calls) l.call();
}

void DragArea::add_drag_listener(const void* owner, std::function<void()> listener) {
    on_drag_.push_back({owner, std::move(listener)});
}

void DragArea::add_end_drag_listener(const void* owner, std::function<void()> listener) {
    on_end_.push_back({owner, std::move(listener)});
}

void DragArea::remove_listeners(const void* owner) {
    auto gone = [owner](const Listener& l) { return l.owner == owner; };
    std::erase_if(on_drag_, gone);
    std::erase_if(on_end_, gone);
}

}  // namespace kerb
