#pragma once
// The HUD arrow that points at the next revealed checkpoint, as seen from the camera: up the
// screen for straight ahead, turned as far round as the checkpoint lies off the view's heading.
// Hidden while no checkpoint is revealed (a level without checkpoints, or all passed).

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class CheckpointArrow : public Behaviour {
public:
    /// The arrow widget turned and shown (a child of this object, so that hiding it does not
    /// stop this behaviour); its picture points to the right at rotation 0.
    Ref<GameObject> arrow;
    /// Degrees the checkpoint lies to the right of the view's heading, -180..180 (read only).
    float bearing = 0.0f;

    /// Takes the level's "checkpoints" and its main camera (a level without checkpoints never
    /// shows the arrow).
    void start() override;
    /// After the camera has moved (the HUD comes after the camera in a level's order).
    void late_update() override;

private:
    const GameObject* viewer() const;

    Ref<GameObject> checkpoints_;
    Ref<GameObject> camera_;
};

}  // namespace kerb
