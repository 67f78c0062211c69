#pragma once
// The Bullet side of a Rigidbody (physics layer only).

#include <btBulletDynamicsCommon.h>
#include <memory>

#include "physics/rigidbody.hpp"

namespace kerb {

struct Rigidbody::Impl {
    btEmptyShape empty;  // its shape until the world gives it one
    btRigidBody body{btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &empty)};
};

}  // namespace kerb
