#pragma once
// Zones that change the follow camera's height when the bus ("sitcar") enters them. The height
// stays until another zone changes it; leaving a zone changes nothing.

#include "engine/component.hpp"

namespace kerb {

class Collider;

/// What both zones do; each kind names its height.
class CameraHeightZone : public Behaviour {
public:
    void on_trigger_enter(Collider& other) override;

protected:
    /// Smooth-follow height the zone sets, metres relative to the bus.
    virtual float zone_height() const = 0;
};

/// Drops the camera below the bus: for stretches of track high above the ground.
class CameraAngleScript : public CameraHeightZone {
public:
    static constexpr float kHeight = -5.0f;

protected:
    float zone_height() const override { return kHeight; }
};

/// Brings the camera back up behind the bus.
class OffRoundAngle : public CameraHeightZone {
public:
    static constexpr float kHeight = 2.81f;

protected:
    float zone_height() const override { return kHeight; }
};

}  // namespace kerb
