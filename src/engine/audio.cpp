#include "engine/audio.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace kerb {

void AudioSystem::add_clip(std::shared_ptr<const AudioClip> c) {
    if (!c) return;
    auto it = std::find_if(clips_.begin(), clips_.end(), [&](auto& x) { return x->name == c->name; });
    if (it != clips_.end())
        *it = std::move(c);
    else
        clips_.push_back(std::move(c));
}

std::shared_ptr<const AudioClip> AudioSystem::clip(const std::string& name) const {
    for (auto& c : clips_)
        if (c->name == name) return c;
    return nullptr;
}

void AudioSystem::advance(double real_dt) {
    for (auto& v : voices_) {
        v.position += real_dt;
        if (v.loop && v.clip && v.clip->length() > 0) {
            while (v.position >= v.clip->length()) v.position -= v.clip->length();
        }
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.clip || (!v.loop && v.position >= v.clip->length()); });
}

std::uint64_t AudioSystem::start(AudioSource* source, std::shared_ptr<const AudioClip> c, float volume, bool loop, bool one_shot) {
    if (!c) return 0;
    Voice v;
    v.id = next_id_++;
    v.clip = std::move(c);
    v.source = source;
    v.volume = volume;
    v.loop = loop;
    v.one_shot = one_shot;
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

void AudioSystem::stop_source(AudioSource* source, bool one_shots_too) {
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source && (one_shots_too || !v.one_shot); });
}

bool AudioSystem::source_playing(const AudioSource* source) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == source && !v.one_shot; });
}

void AudioSource::play() {
    auto& audio = engine().audio();
    audio.stop_source(this, false);
    // A disabled source or one on a hidden object stays silent, as on the platform.
    if (!is_active_and_enabled()) return;
    audio.start(this, clip, volume, loop, false);
}

void AudioSource::stop() { engine().audio().stop_source(this, false); }

void AudioSource::play_one_shot(std::shared_ptr<const AudioClip> one_shot, float volume_scale) {
    if (!is_active_and_enabled()) return;
    engine().audio().start(this, std::move(one_shot), volume * volume_scale, false, true);
}

bool AudioSource::is_playing() const { return engine().audio().source_playing(this); }

void AudioSource::set_clip_name(const std::string& name) { clip = name.empty() ? nullptr : engine().audio().clip(name); }

void AudioSource::on_enable() {
    if (play_on_awake) play();
}

void AudioSource::on_disable() { engine().audio().stop_source(this, true); }
void AudioSource::on_destroy() { engine().audio().stop_source(this, true); }

}  // namespace kerb
