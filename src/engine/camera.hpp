#pragma once
// Cameras: what the player sees the scene through.

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

class Engine;

/// A perspective camera looking along its object's forward (+z) axis, +y up.
class Camera : public Component {
public:
    /// Vertical field of view, degrees (default 60).
    float field_of_view = 60.0f;
    /// Distance of the near clipping plane, metres (default 0.3).
    float near_clip = 0.3f;
    /// Distance of the far clipping plane, metres (default 1000).
    float far_clip = 1000.0f;
    /// Draw order: a camera of higher depth draws on top, and the enabled camera of the highest
    /// depth on an active object is the one the player looks through (default 0).
    float depth = 0.0f;
    /// Colour the view is cleared to before drawing (default a sky blue).
    Color clear_color{0.19f, 0.30f, 0.47f, 1.0f};

    /// Projection for a view `aspect` wide per unit of height, to OpenGL clip space (depth
    /// -1..1). Points in front of the camera (+z in its own axes) land inside.
    Mat4 projection(float aspect) const;
    /// World to the camera's own axes (its object's world pose, scale ignored).
    Mat4 view() const;
};

/// The camera the player looks through: the enabled camera on an active object with the
/// highest depth; among equal depths the first in hierarchy order. nullptr when there is none.
Camera* active_camera(Engine& engine);

/// The first enabled camera on an active object tagged "MainCamera" (hierarchy order), or
/// nullptr. Behaviours that speak of "the main camera" mean this one.
Camera* main_camera(Engine& engine);

}  // namespace kerb
