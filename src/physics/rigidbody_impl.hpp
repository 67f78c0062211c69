#pragma once
// The Bullet side of a Rigidbody (physics layer only).

#include <btBulletDynamicsCommon.h>
#include <memory>

#include "physics/rigidbody.hpp"

namespace kerb {

struct Rigidbody::Impl {
    btEmptyShape empty;  // the shape of a body without solid colliders
    btRigidBody body{btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &empty)};
    std::unique_ptr<btCompoundShape> compound;
};

}  // namespace kerb
