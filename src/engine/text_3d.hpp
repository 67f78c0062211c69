#pragma once
// Text placed in the 3-D world.

#include <string>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ui.hpp"

namespace kerb {

/// A line (or lines, split at '\n') of text drawn in the world on its object's x-y plane,
/// facing -z, so a camera looking along +z reads it.
class Text3D : public Component {
public:
    std::string text;
    /// Height of one line, metres (default 1).
    float character_size = 1.0f;
    /// Colour of the glyphs (default white).
    Color color{1, 1, 1, 1};
    /// Which point of the text block sits at the object's position (default upper left).
    TextAlign anchor = TextAlign::upper_left;
};

}  // namespace kerb
