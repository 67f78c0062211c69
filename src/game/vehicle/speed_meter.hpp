#pragma once
// The speedometer of the driving display: the bus's speed, as the vehicle controller publishes
// it under "BusSpeed", shown as a number and by a needle.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
class Text;

class SpeedMeter : public Behaviour {
public:
    /// The shown speed: three times the bus's speed in metres per second, never negative.
    float BusSpeed = 0.0f;
    /// The shown speed at which the needle stands at half of `maxAngle` (default 100).
    float maxSpeed = 100.0f;
    /// The needle's angle at twice `maxSpeed`, degrees about its z axis; negative turns it
    /// clockwise on the display (default -160).
    float maxAngle = -160.0f;
    /// The needle's last angle, degrees; not limited, so a faster bus turns it further.
    float finalAngle = 0.0f;
    /// Shows `BusSpeed` as a whole number, the fraction cut off (scene data).
    Ref<Text> busSpeedText;
    /// The needle, turned about its own z axis (scene data).
    Ref<GameObject> needle;

    /// Reads "BusSpeed" (default 0) and sets the number and the needle.
    void update() override;

    /// The text for a shown speed: the whole part, no unit ("33" for 33.9).
    static std::string format_speed(float shown);
};

}  // namespace kerb
