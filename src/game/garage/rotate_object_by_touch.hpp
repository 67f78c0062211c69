#pragma once
// Turns the object it is on about the vertical while the player drags across it.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class DragArea;

class RotateObjectByTouch : public Behaviour {
public:
    /// Degrees of turn per unit of horizontal pointer axis (default 5).
    float rotateSpeed = 5.0f;
    /// The patch of the screen over the object that takes its drags: the object itself is in
    /// the 3-D world, where the pointer does not reach.
    Ref<DragArea> touchArea;

    /// Every frame the pointer drags on the area: turns about the world's vertical through the
    /// object's own position by -(horizontal axis x rotateSpeed) degrees.
    void update() override;
};

}  // namespace kerb
