#pragma once
// Scene lighting.

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

/// A directional light (the sun) shining along its object's forward (+z) axis, with the
/// scene's ambient light. The renderer uses the first enabled one on an active object.
class Light : public Component {
public:
    /// Colour of the light (default warm white).
    Color color{1.0f, 0.96f, 0.84f, 1.0f};
    /// Multiplier of the colour, 0 and up (default 1).
    float intensity = 1.0f;
    /// Light reaching every surface from all around (default a dim grey-blue).
    Color ambient_color{0.21f, 0.23f, 0.26f, 1.0f};
};

}  // namespace kerb
