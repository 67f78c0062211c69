#pragma once
// Lens flares: the glow of a lamp seen from the camera.

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

/// A flare drawn at its object's position while enabled (brake lights, police lamps).
class LensFlare : public Component {
public:
    /// Strength of the glow, 0 and up (default 1).
    float brightness = 1.0f;
    /// Tint of the glow (default white).
    Color color{1, 1, 1, 1};
};

}  // namespace kerb
