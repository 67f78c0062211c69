/*
 * Counts the level's time down each frame, writes it to the object's 3D text and fails the level
 * when it runs out. The remaining time is shared through the engine's statics, which is how
 * checkpoints add their bonus, and start resets it to leveltime.
 */
#include "game/route/time_trial_script.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/text_3d.hpp"
#include "game/play/gameplay_script.hpp"

namespace kerb {

float& TimeTrialScript::currenttime(Engine& engine) { return engine.statics<Statics>().currenttime; }

void TimeTrialScript::start() {
    iscurrenttime_ = true;
    mytext_ = ref(object().get_component<Text3D>());
    currenttime(engine()) = leveltime;
}

void TimeTrialScript::update() {
    float& left = currenttime(engine());
    if (left >= 0.0f && iscurrenttime_) {
        left -= static_cast<float>(engine().clock().delta_time());
        if (Text3D* text = mytext_.get()) text->text = ToMinuteSeconds(left);
    }
    // showgameover clears iscurrenttime_, so this fires once and time added afterwards does not
    // restart the countdown.
    if (left <= 0.0f && iscurrenttime_) showgameover();
}

std::string TimeTrialScript::ToMinuteSeconds(float seconds) {
    // Through a double: a float beyond int's range (or NaN) must not be cast straight to int.
    const double whole = std::trunc(static_cast<double>(seconds));
    // Truncation is towards zero, so a last frame ending at -0.01 still shows "0 : 00".
    const long long t = std::isfinite(whole) ? static_cast<long long>(std::clamp(whole, -1e15, 1e15)) : 0;
    const long long rest = t % 60;
    // 65.9 seconds gives t = 65 and rest = 5, shown as "1 : 05".
    return fmt::format("{}{}{}", t / 60, rest <= 9 ? " : 0" : " : ", rest);
}

void TimeTrialScript::showgameover() {
    iscurrenttime_ = false;
    if (GameplayScript* level = GameplayScript::instance(engine())) level->LevelFailed();
}

}  // namespace kerb
