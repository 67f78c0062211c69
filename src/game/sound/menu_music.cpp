/*
 * Carries the menu loop's playing position from one MenuMusic to the next through engine-held
 * Statics, and turns an object's movement into footsteps. MenuMusic reads that position once at
 * start and writes it back on updates while the source plays. FootstepSound adds up level distance
 * between updates and plays one shot per stride.
 */
#include "game/sound/menu_music.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "game/sound/sound_library.hpp"

namespace kerb {

void MenuMusic::start() {
    if (AudioSource* s = music.get()) {
        s->loop = true;
        s->group = AudioGroup::music;
        s->play_from(engine().statics<Statics>().position);
    }
}

void MenuMusic::update() {
    if (AudioSource* s = music.get(); s && s->is_playing()) engine().statics<Statics>().position = s->time();
}

void FootstepSound::start() {
    if (!source.get()) source = ref(object().get_component<AudioSource>());
    last_ = transform().position();
}

void FootstepSound::on_enable() {
    last_ = transform().position();
    covered_ = 0;
}

void FootstepSound::update() {
    const float dt = static_cast<float>(engine().clock().delta_time());
    const Vec3 here = transform().position();
    Vec3 moved = here - last_;
    // Moved on before the zero-time return, so a shift made while the clock stands still is not
    // counted later.
    last_ = here;
    if (dt <= 0) return;
    moved.y = 0;  // climbing a kerb is not a stride
    const float distance = glm::length(moved);
    if (!std::isfinite(distance) || distance / dt < minSpeed) {
        covered_ = 0;  // a stop: the next step starts a fresh stride
        return;
    }
    covered_ += distance;
    if (covered_ < strideLength) return;
    // Keeps the remainder: 0.8 m covered with a 0.75 m stride leaves 0.05 m towards the next step.
    // Several strides in one update still sound once.
    covered_ = std::fmod(covered_, strideLength);
    ++steps_;
    AudioSource* s = source.get();
    auto clip = engine().audio().clip(kFootstepClip);
    // Left and right feet land a little differently.
    if (s && clip) s->play_one_shot(std::move(clip), steps_ % 2 ? 1.0f : 0.8f);
}

}  // namespace kerb
