#include "engine/audio.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "engine/engine.hpp"

namespace kerb {

namespace {

float clamp_pitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.05f, 8.0f) : 1.0f; }

// Loudness of a positional sound `d` metres from the listener: full within `min_d`, then the
// inverse-distance law real sound follows, brought smoothly to nothing over the last quarter of
// the way to `max_d` so a source never cuts out with an audible step.
float distance_gain(float d, float min_d, float max_d) {
    min_d = std::max(min_d, 0.01f);
    max_d = std::max(max_d, min_d);
    if (d <= min_d) return 1.0f;
    if (d >= max_d) return 0.0f;
    const float fade = std::clamp((max_d - d) / (0.25f * (max_d - min_d)), 0.0f, 1.0f);
    return min_d / d * fade;
}

}  // namespace

struct AudioSystem::Clips {
    // A clip still to be made. Its entry leaves `pending` for `made` when the first of those
    // making it is done, unless a clip of its name replaced it meanwhile.
    struct Pending {
        std::string name;
        int sample_rate = 0;
        ClipMaker make;
        bool ahead = false;  // the thread of make_clips_ahead has taken it
    };

    std::mutex mutex;
    std::vector<std::shared_ptr<const AudioClip>> made;
    std::vector<std::shared_ptr<Pending>> pending;
    bool ahead_running = false;
    bool stopping = false;

    void drop(const std::string& name) {
        std::erase_if(made, [&](auto& c) { return c->name == name; });
        std::erase_if(pending, [&](auto& p) { return p->name == name; });
    }

    // Runs `p`'s maker with the lock let go, then puts the clip in the table.
    void make(std::unique_lock<std::mutex>& lock, std::shared_ptr<Pending> p) {
        lock.unlock();
        auto c = std::make_shared<AudioClip>();
        c->name = p->name;
        c->sample_rate = p->sample_rate;
        try {
            c->samples = p->make();
        } catch (...) {
            lock.lock();
            throw;
        }
        lock.lock();
        if (auto it = std::find(pending.begin(), pending.end(), p); it != pending.end()) {
            pending.erase(it);
            made.push_back(std::move(c));
        }
    }

    std::shared_ptr<const AudioClip> get(const std::string& name) {
        std::unique_lock lock(mutex);
        for (;;) {
            for (auto& c : made)
                if (c->name == name) return c;
            auto it = std::find_if(pending.begin(), pending.end(), [&](auto& p) { return p->name == name; });
            if (it == pending.end()) return nullptr;
            // Made here even while the thread makes it too: that thread runs at the lowest
            // priority, and a busy machine may give it no time at all. Whichever is done first
            // is kept; the samples are the same.
            make(lock, *it);
        }
    }

    // The thread of make_clips_ahead. It holds the table itself, so an audio system that goes
    // lets it go at once; it stops after the clip it is making.
    static void run_ahead(std::shared_ptr<Clips> self) {
#if defined(__linux__)
        // Nice is a thread's own on Linux: the game's thread keeps the processor it needs.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#endif
        std::unique_lock lock(self->mutex);
        while (!self->stopping) {
            auto it = std::find_if(self->pending.begin(), self->pending.end(), [](auto& p) { return !p->ahead; });
            if (it == self->pending.end()) break;
            (*it)->ahead = true;
            self->make(lock, *it);
        }
        self->ahead_running = false;
    }
};

AudioSystem::AudioSystem() : clips_(std::make_shared<Clips>()) {}

AudioSystem::~AudioSystem() {
    std::lock_guard lock(clips_->mutex);
    clips_->stopping = true;
}

void AudioSystem::add_clip(std::shared_ptr<const AudioClip> c) {
    if (!c) return;
    std::lock_guard lock(clips_->mutex);
    clips_->drop(c->name);
    clips_->made.push_back(std::move(c));
}

void AudioSystem::add_clip_maker(std::string name, int sample_rate, ClipMaker make) {
    if (!make) return;
    auto p = std::make_shared<Clips::Pending>();
    p->name = std::move(name);
    p->sample_rate = sample_rate;
    p->make = std::move(make);
    std::lock_guard lock(clips_->mutex);
    clips_->drop(p->name);
    clips_->pending.push_back(std::move(p));
}

std::shared_ptr<const AudioClip> AudioSystem::clip(const std::string& name) const { return clips_->get(name); }

void AudioSystem::make_clips_ahead() {
#ifndef __EMSCRIPTEN__
    std::lock_guard lock(clips_->mutex);
    if (clips_->ahead_running || clips_->pending.empty()) return;
    clips_->ahead_running = true;
    std::thread(&Clips::run_ahead, clips_).detach();
#endif
}

std::size_t AudioSystem::clips_to_make() const {
    std::lock_guard lock(clips_->mutex);
    return clips_->pending.size();
}

void AudioSystem::place(Voice& v) const {
    const AudioSource* s = v.source;
    if (!s) return;
    v.pitch = clamp_pitch(s->pitch);
    v.group = s->group;
    float volume = (v.one_shot ? v.volume_scale : 1.0f) * s->volume;
    float pan = 0.0f;
    const float blend = std::isfinite(s->spatial_blend) ? std::clamp(s->spatial_blend, 0.0f, 1.0f) : 0.0f;
    if (blend > 0.0f) {
        if (const AudioListener* l = listener()) {
            const Transform& ear = l->transform();
            const Vec3 to = s->transform().position() - ear.position();
            const float d = glm::length(to);
            const float near = distance_gain(d, s->min_distance, s->max_distance);
            volume *= (1.0f - blend) + blend * near;
            if (d > 1e-3f) pan = blend * glm::dot(to / d, ear.right());
        }
    }
    v.volume = volume;
    v.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
}

void AudioSystem::advance(double real_dt) {
    for (auto& v : voices_) {
        v.position += real_dt * v.pitch;
        if (v.loop && v.clip && v.clip->length() > 0) v.position = std::fmod(v.position, v.clip->length());
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.clip || (!v.loop && v.position >= v.clip->length()); });
    for (auto& v : voices_) place(v);
}

std::uint64_t AudioSystem::start(AudioSource* source, std::shared_ptr<const AudioClip> c, float volume, bool loop, bool one_shot, double position) {
    if (!c) return 0;
    Voice v;
    const double length = c->length();
    if (position > 0 && std::isfinite(position) && length > 0) v.position = loop ? std::fmod(position, length) : std::min(position, length);
    v.id = next_id_++;
    v.clip = std::move(c);
    v.source = source;
    v.volume = volume;
    v.volume_scale = volume;
    v.loop = loop;
    v.one_shot = one_shot;
    // Placed at once, so a sound started this frame is heard from where it is from its start.
    place(v);
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

void AudioSystem::stop_source(AudioSource* source, bool one_shots_too) {
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source && (one_shots_too || !v.one_shot); });
}

bool AudioSystem::source_playing(const AudioSource* source) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == source && !v.one_shot; });
}

double AudioSystem::source_time(const AudioSource* source) const {
    for (const Voice& v : voices_)
        if (v.source == source && !v.one_shot) return v.position;
    return 0.0;
}

void AudioSystem::add_listener(const AudioListener* l) {
    remove_listener(l);
    listeners_.push_back(l);
}

void AudioSystem::remove_listener(const AudioListener* l) { std::erase(listeners_, l); }

void AudioSource::play() { play_from(0.0); }

void AudioSource::play_from(double seconds) {
    auto& audio = engine().audio();
    audio.stop_source(this, false);
    // A disabled source or one on a hidden object stays silent, as on the platform.
    if (!is_active_and_enabled() || !clip) return;
    audio.start(this, clip, 1.0f, loop, false, seconds);
}

void AudioSource::stop() { engine().audio().stop_source(this, false); }

void AudioSource::play_one_shot(std::shared_ptr<const AudioClip> one_shot, float volume_scale) {
    if (!is_active_and_enabled()) return;
    engine().audio().start(this, std::move(one_shot), volume_scale, false, true);
}

bool AudioSource::is_playing() const { return engine().audio().source_playing(this); }

double AudioSource::time() const { return engine().audio().source_time(this); }

void AudioSource::set_clip_name(const std::string& name) { clip = name.empty() ? nullptr : engine().audio().clip(name); }

void AudioSource::on_enable() {
    if (play_on_awake) play();
}

void AudioSource::on_disable() { engine().audio().stop_source(this, true); }
void AudioSource::on_destroy() { engine().audio().stop_source(this, true); }

void AudioListener::on_enable() { engine().audio().add_listener(this); }
void AudioListener::on_disable() { engine().audio().remove_listener(this); }
void AudioListener::on_destroy() { engine().audio().remove_listener(this); }

}  // namespace kerb
