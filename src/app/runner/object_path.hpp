#pragma once
// Paths to objects of the running game, as scenario scripts write them.
//
//   /NAME        a root object (the active scene's, then the kept objects')
//   NAME         the first object of that name anywhere
//   @TYPE        the first object carrying a behaviour or component of that type
//   @TYPE[N]     the N-th (from 0) such object
// followed by any number of steps:
//   /NAME        a child by name          [N]         a child by index
//   .FIELD       the object a reference field of one of the object's components names
//   .FIELD[K]    element K of such an array field
// Inactive objects count; everything is walked in hierarchy order. Names cannot hold '/',
// '[' or '.'; reach such objects by index.

#include <string>
#include <string_view>

namespace kerb {

class Engine;
class GameObject;

/// Resolves `path`; nullptr with the reason in `problem` when it names nothing or is malformed.
GameObject* resolve_object_path(Engine& engine, std::string_view path, std::string& problem);

/// A path that names `object` from the roots ("/Canvas/HUD/Timer"); unique when names are.
std::string path_of(const GameObject& object);

}  // namespace kerb
