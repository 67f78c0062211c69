#pragma once
// Parts that turn on their own at a fixed rate, in degrees per second of game time, so a
// stopped game clock stops them: the wheels of a car that is moved rather than driven, a
// helicopter's rotor, a showroom turntable and a spinning button.

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
class Transform;

/// Turns `t` about one of its own axes (`axis`, unit length, in its own frame) by `degrees`.
void spin_about_own_axis(Transform& t, const Vec3& axis, float degrees);

/// Spins four wheel objects about their own x axes at 1000 degrees per second, whatever the
/// car's speed: for cars moved along paths, whose wheels no physics turns.
class wheelrotation : public Behaviour {
public:
    /// Rate of every wheel, degrees per second.
    static constexpr float kRate = 1000.0f;

    /// The wheels (scene data; an unset one is skipped): front right, front left, rear right,
    /// rear left, turned in that order.
    Ref<GameObject> wheelFR, wheelFL, wheelRR, wheelRL;

    void update() override;
};

/// Spins its own object about its own forward (z) axis: a rotor.
class rotarRotation : public Behaviour {
public:
    /// Rate the rotor takes when its scene starts, whatever the scene held, degrees per second.
    static constexpr float kStartSpeed = 1280.0f;

    /// Rate, degrees per second (set to 1280 when the scene starts).
    float speed = kStartSpeed;

    void start() override;
    void update() override;
};

/// Turns its own object about its own up (y) axis at 30 degrees per second: a turntable.
class BusRotation : public Behaviour {
public:
    static constexpr float kRate = 30.0f;
    void update() override;
};

/// Spins its own object about its own z axis at 1000 degrees per second: a button or a
/// loading mark on the display.
class buttonRotate : public Behaviour {
public:
    static constexpr float kRate = 1000.0f;
    void update() override;
};

}  // namespace kerb
