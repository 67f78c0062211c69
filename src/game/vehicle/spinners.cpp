#include "game/vehicle/spinners.hpp"

#include "engine/engine.hpp"

namespace kerb {

void spin_about_own_axis(Transform& t, const Vec3& axis, float degrees) {
    // Local rotation times a turn about the object's own axis; normalised so that thousands of
    // small turns do not let the rotation drift off unit length.
    t.set_local_rotation(glm::normalize(t.local_rotation() * glm::angleAxis(glm::radians(degrees), axis)));
}

namespace {
float frame_degrees(const Behaviour& b, float rate) { return static_cast<float>(b.engine().clock().delta_time()) * rate; }
}  // namespace

void wheelrotation::update() {
    const float step = frame_degrees(*this, kRate);
    for (const Ref<GameObject>* wheel : {&wheelFR, &wheelFL, &wheelRR, &wheelRL})
        if (GameObject* w = wheel->get()) spin_about_own_axis(w->transform(), kRight, step);
}

void rotarRotation::start() { speed = kStartSpeed; }

void rotarRotation::update() { spin_about_own_axis(transform(), kForward, frame_degrees(*this, speed)); }

void BusRotation::update() { spin_about_own_axis(transform(), kUp, frame_degrees(*this, kRate)); }

void buttonRotate::update() { spin_about_own_axis(transform(), kForward, frame_degrees(*this, kRate)); }

}  // namespace kerb
