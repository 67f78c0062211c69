#include "game/vehicle/speed_meter.hpp"

#include <cmath>
#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/ui.hpp"

namespace kerb {

std::string SpeedMeter::format_speed(float shown) {
    // Formatted as a float: a value from a damaged save file may be far beyond any int.
    return fmt::format("{:.0f}", std::trunc(shown));
}

void SpeedMeter::update() {
    BusSpeed = std::abs(engine().prefs().get_float("BusSpeed", 0.0f)) * 3.0f;
    if (Text* t = busSpeedText.get()) {
        std::string shown = format_speed(BusSpeed);
        if (t->text != shown) t->text = std::move(shown);
    }
    finalAngle = BusSpeed / maxSpeed * maxAngle * 0.5f;
    if (GameObject* n = needle.get()) n->transform().set_local_euler_angles(Vec3(0.0f, 0.0f, finalAngle));
}

}  // namespace kerb
