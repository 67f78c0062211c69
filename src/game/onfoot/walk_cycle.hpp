#pragma once
// The stride of a walking figure: legs and arms swing with the figure's speed over the
// ground, wider and quicker as it runs, and come to rest when it stands.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

/// On a figure whose limbs are child objects pivoting at the hip and the shoulder. Reads the
/// speed of the figure's rigid body (or of its transform when it has none) each frame and
/// turns each limb about its local x axis.
class WalkCycle : public Behaviour {
public:
    Ref<GameObject> leftLeg, rightLeg, leftArm, rightArm;
    /// Swing of the legs either way at `fullSpeed`, degrees (default 38); arms swing 0.8 of it.
    float stride = 38.0f;
    /// Speed at which the swing is widest, m/s (default 3.5).
    float fullSpeed = 3.5f;
    /// Full swings per metre walked (default 0.7).
    float cadence = 0.7f;

    /// The swing of the left leg now, degrees (the right leg has the opposite).
    float swing() const { return swing_; }

    /// Measures afresh: a figure hidden and shown again elsewhere has not walked there.
    void on_enable() override;
    void update() override;

private:
    float phase_ = 0.0f;  // radians
    float swing_ = 0.0f;
    Vec3 last_position_{0.0f};
    bool has_last_ = false;
};

}  // namespace kerb
