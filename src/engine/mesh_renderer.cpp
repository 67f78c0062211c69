/*
 * Registers MeshRenderer with four of its members as plain fields; the registered names are camel
 * case where the members use underscores.
 */
#include "engine/mesh_renderer.hpp"

#include "engine/registry.hpp"

namespace kerb {

void register_mesh_renderer_types(TypeRegistry& r) {
    r.add<MeshRenderer>("MeshRenderer")
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture)
        .field("textureScale", &MeshRenderer::texture_scale)
        .field("castShadows", &MeshRenderer::cast_shadows);
}

}  // namespace kerb
