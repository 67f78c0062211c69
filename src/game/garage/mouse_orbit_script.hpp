#pragma once
// A camera that circles its target while the player drags on the scene's drag area, easing
// towards the pose the drag asks for.

#include "engine/camera.hpp"
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class DragArea;

class MouseOrbitScript : public Behaviour {
public:
    /// The object circled.
    Ref<GameObject> target;
    /// Metres from the target (default 10).
    float distance = 10.0f;
    /// Fraction of the way to the goal pose per second of game time (default 15).
    float lerpSpeed = 15.0f;
    /// Degrees of yaw and pitch per unit of pointer axis, over 50 (defaults 250 and 120).
    float xSpeed = 250.0f;
    float ySpeed = 120.0f;
    /// Pitch limits, degrees (defaults -20 and 80).
    float yMinLimit = -20.0f;
    float yMaxLimit = 80.0f;
    /// A drag is under way.
    bool isDrag = false;
    /// The goal pose: rotation as Euler degrees (pitch, yaw, roll), position in world space.
    Vec3 rotation{0, 0, 0};
    Vec3 position{0, 0, 0};
    /// Yaw and pitch of the goal, degrees.
    float x = 0.0f;
    float y = 0.0f;
    /// Its own camera, taken when the scene starts.
    Ref<Camera> cam;
    /// Declared; nothing uses it.
    Ref<GameObject> mouseEvent;

    /// Yaw and pitch from the pose now, drag listeners on the scene's first drag area, own
    /// camera taken, rigid body rotation frozen, clock at time scale 1.
    void start() override;
    /// Follows the drag and eases towards the goal pose.
    void update() override;
    void on_destroy() override;

private:
    Ref<DragArea> area_;
};

}  // namespace kerb
