/*
 * Connects the on-screen volume controls and the mute key to VolumeSettings, which holds the real
 * values. Controls keep no copy of the volume or mute state: they read it again on each update,
 * and input goes through VolumeSettings before it is shown.
 */
#include "game/sound/volume_controls.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace kerb {

void VolumeSlider::start() {
    if (!slider.get()) slider = ref(object().get_component<Slider>());
    show();
}

void VolumeSlider::update() { show(); }

void VolumeSlider::show() {
    const float v = VolumeSettings::volume(engine(), channel);
    if (Slider* s = slider.get()) {
        // The slider's own range may be anything the scene chose; the volume maps onto it.
        s->set_value(s->min_value() + v * (s->max_value() - s->min_value()));
    }
    // Rounded, not cut off: 0.375 gives 37.5 and reads "38 %".
    if (Text* t = valueText.get()) t->text = fmt::format("{} %", static_cast<int>(std::lround(v * 100.0f)));
}

void VolumeSlider::Increase() {
    // May ask for more than full volume; set_volume clamps it, so 0.95 plus a step of 0.1 ends at
    // 1.
    VolumeSettings::set_volume(engine(), channel, VolumeSettings::volume(engine(), channel) + step);
    show();
}

void VolumeSlider::Decrease() {
    VolumeSettings::set_volume(engine(), channel, VolumeSettings::volume(engine(), channel) - step);
    show();
}

void VolumeSlider::set_from(Vec2 position) {
    const UIRect* rect = object().get_component<UIRect>();
    if (!rect) return;
    const Rect r = rect->canvas_rect();
    if (r.width <= 0) return;
    // A pointer 50 units into a rect 200 wide gives 0.25; a drag past either end stays at 0 or 1.
    VolumeSettings::set_volume(engine(), channel, std::clamp((position.x - r.x) / r.width, 0.0f, 1.0f));
    show();
}

void VolumeOptions::MuteButtonClicked() { VolumeSettings::set_muted(engine(), !VolumeSettings::muted(engine())); }

void VolumeOptions::update() {
    if (GameObject* tick = muteTick.get(); tick && tick->active_self() != VolumeSettings::muted(engine()))
        tick->set_active(VolumeSettings::muted(engine()));
}

void SoundSettings::awake() { VolumeSettings::apply_saved(engine()); }

void SoundSettings::update() {
    if (!muteKey.empty() && engine().input().key_down(muteKey)) VolumeSettings::set_muted(engine(), !VolumeSettings::muted(engine()));
}

}  // namespace kerb
