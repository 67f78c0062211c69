/*
 * Cycles the flame in one endless coroutine with five equal waits, so at 0.03 s each a full cycle
 * takes 0.15 s.
 */
#include "game/vehicle/flame_animation.hpp"

#include "engine/ui.hpp"

namespace kerb {

void FlameAnimation::start() {
    time = kStartTime;
    start_coroutine(animate());
}

Task FlameAnimation::animate() {
    for (;;) {
        co_await wait_seconds(time);
        if (Image* image = Flame.get()) image->set_enabled(true);
        for (const std::string* picture : {&flame1, &flame2, &flame3, &flame4}) {
            // The reference is read again after each wait, as the image may have gone in the
            // meantime.
            if (Image* image = Flame.get()) image->sprite = *picture;
            co_await wait_seconds(time);
        }
        if (Image* image = Flame.get()) image->set_enabled(false);
    }
}

}  // namespace kerb
