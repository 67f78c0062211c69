#pragma once
// How an object's mesh looks: the material the renderer draws its MeshFilter's mesh with.

#include <string>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

class TypeRegistry;

/// Draws the object's MeshFilter mesh, lit by the scene's light, in one colour, optionally
/// multiplied by a texture. An alpha below 1 draws it see-through (glass).
class MeshRenderer : public Component {
public:
    /// Colour of the surface; multiplies the texture (default white, opaque).
    Color color{1, 1, 1, 1};
    /// Texture by name: a built-in pattern ("asphalt", "road", "grass", "concrete",
    /// "checker", "brick", "stripes", ...) or content/textures/NAME.png; "" none (default).
    std::string texture;
    /// Repeats of the texture across the mesh's texture coordinates (default 1, 1).
    Vec2 texture_scale{1, 1};
    /// Casts a shadow on what is below it (default true; switch it off for ground and roads).
    bool cast_shadows = true;
};

/// Registers "MeshRenderer" (fields "color", "texture", "textureScale", "castShadows").
void register_mesh_renderer_types(TypeRegistry& registry);

}  // namespace kerb
