#pragma once
// Triangle meshes: the primitives the game's geometry is made of, and the component that
// gives an object its mesh (drawn by the renderer, used by mesh colliders).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

class TypeRegistry;

/// An indexed triangle list in the object's own axes. Front faces wind counter-clockwise
/// seen from outside: (b - a) x (c - a) points along the outward normal.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;        ///< one per position, unit length
    std::vector<Vec2> uvs;            ///< one per position
    std::vector<std::uint32_t> indices;  ///< three per triangle

    std::size_t triangle_count() const { return indices.size() / 3; }
    /// Normals and uvs match the positions, indices come in threes and are in range.
    bool valid() const;
    /// Smallest and largest corner of the positions (both 0 for an empty mesh).
    Vec3 bounds_min() const;
    Vec3 bounds_max() const;
    /// Sets smooth normals from the triangles (area weighted).
    void compute_normals();

    /// A box of full extents `size`, centred on the origin; flat faces.
    static Mesh box(const Vec3& size);
    /// A cylinder along y, centred on the origin.
    static Mesh cylinder(float radius, float height, int segments = 24);
    /// A UV sphere centred on the origin.
    static Mesh sphere(float radius, int segments = 24, int rings = 16);
    /// A capsule along y of total height `height` (at least twice the radius).
    static Mesh capsule(float radius, float height, int segments = 24, int rings = 8);
    /// A flat rectangle on y = 0 facing up, `width` along x and `depth` along z, centred.
    static Mesh plane(float width, float depth, int subdivisions = 1);
    /// A wedge on a `size.x` by `size.z` footprint centred on the origin, rising along +z from
    /// height 0 at its back edge to `size.y` at its front edge; its base lies on y = 0.
    static Mesh ramp(const Vec3& size);
};

/// Gives its object a mesh: a primitive sized by `size`, or explicit vertices and indices
/// (terrain). The mesh is built when first asked for after a change.
class MeshFilter : public Component {
public:
    /// "box", "cylinder", "sphere", "capsule", "plane" or "ramp" (default "box"); unknown names
    /// give an empty mesh. Ignored while `vertices` is not empty.
    const std::string& primitive() const { return primitive_; }
    void set_primitive(const std::string& name);
    /// Size of the primitive, metres (default 1, 1, 1). Box and ramp: full extents. Cylinder
    /// and capsule: x the diameter, y the height. Sphere: x the diameter. Plane: x by z.
    Vec3 size() const { return size_; }
    void set_size(const Vec3& s);
    /// Explicit vertices (object axes) and triangle indices, three per triangle.
    const std::vector<Vec3>& vertices() const { return vertices_; }
    void set_vertices(const std::vector<Vec3>& v);
    const std::vector<std::int32_t>& indices() const { return indices_; }
    void set_indices(const std::vector<std::int32_t>& i);
    /// Replaces everything with a mesh made by code.
    void set_mesh(std::shared_ptr<const Mesh> mesh);

    /// The mesh; never null (empty when the settings make no valid mesh).
    std::shared_ptr<const Mesh> mesh() const;
    /// Bumped by every change (renderers and colliders rebuild when it moves). Starts at 1.
    std::uint64_t revision() const { return revision_; }

private:
    void changed();
    std::string primitive_ = "box";
    Vec3 size_{1, 1, 1};
    std::vector<Vec3> vertices_;
    std::vector<std::int32_t> indices_;
    std::shared_ptr<const Mesh> explicit_;
    mutable std::shared_ptr<const Mesh> built_;
    std::uint64_t revision_ = 1;
};

/// Registers "MeshFilter".
void register_mesh_types(TypeRegistry& registry);

}  // namespace kerb
