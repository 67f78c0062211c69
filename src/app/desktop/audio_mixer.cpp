#include "app/desktop/audio_mixer.hpp"

#include <algorithm>
#include <cmath>

namespace kerb {

namespace {
// How far from its end a voice may be dropped by the engine and still be heard to the end:
// a few frames' worth, longer than the lag between the engine's clock and this cursor.
constexpr double kTailSeconds = 0.1;
}  // namespace

AudioMixer::AudioMixer(int sample_rate, int channels) : sample_rate_(std::max(sample_rate, 1)), channels_(std::max(channels, 1)) {}

void AudioMixer::sync(const std::vector<Voice>& voices, float listener_volume) {
    // Clips released here may free their samples; do that outside the device's lock.
    std::vector<std::shared_ptr<const AudioClip>> released;
    std::lock_guard lock(mutex_);
    listener_volume_ = std::isfinite(listener_volume) ? std::clamp(listener_volume, 0.0f, 1.0f) : 0.0f;
    for (auto& [id, p] : playing_) p.seen = false;
    for (const Voice& v : voices) {
        if (!v.clip || v.clip->samples.empty()) continue;
        auto [it, added] = playing_.try_emplace(v.id);
        Playing& p = it->second;
        if (added) {
            p.clip = v.clip;
            p.cursor = std::max(0.0, v.position) * v.clip->sample_rate;
        }
        p.volume = v.volume;
        p.loop = v.loop;
        p.engine_position = v.position;
        p.seen = true;
    }
    for (auto it = playing_.begin(); it != playing_.end();) {
        Playing& p = it->second;
        // The engine drops a voice when its own clock says the clip is over, which may be a
        // moment before this cursor gets there: let such a tail play out. Anything else that
        // is no longer listed was stopped.
        const bool finishing = !p.seen && !p.ended && !p.loop && p.engine_position + kTailSeconds >= p.clip->length();
        if (!p.seen && !finishing) {
            released.push_back(std::move(it->second.clip));
            it = playing_.erase(it);
        } else {
            ++it;
        }
    }
    // `released` is destroyed after the lock guard, as it was declared first.
}

void AudioMixer::mix(float* out, int frames) {
    if (frames <= 0) return;
    scratch_.assign(static_cast<std::size_t>(frames), 0.0f);
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, p] : playing_) {
            if (p.ended) continue;
            const auto& s = p.clip->samples;
            const double n = static_cast<double>(s.size());
            const double step = static_cast<double>(p.clip->sample_rate) / sample_rate_;
            const float gain = p.volume * listener_volume_;
            for (int f = 0; f < frames; ++f) {
                if (p.cursor >= n) {
                    if (!p.loop) {
                        p.ended = true;
                        break;
                    }
                    p.cursor = std::fmod(p.cursor, n);
                }
                const auto i = static_cast<std::size_t>(p.cursor);
                const double frac = p.cursor - static_cast<double>(i);
                const float a = s[i];
                const float b = i + 1 < s.size() ? s[i + 1] : (p.loop ? s[0] : a);
                // A clip the game made itself, or a volume, may hold a NaN or an infinity:
                // that voice falls silent rather than turning the whole mix into NaN.
                const float sample = (a + (b - a) * static_cast<float>(frac)) * gain;
                if (std::isfinite(sample)) scratch_[static_cast<std::size_t>(f)] += sample;
                p.cursor += step;
            }
        }
    }
    for (int f = 0; f < frames; ++f) {
        const float sum = scratch_[static_cast<std::size_t>(f)];
        const float v = std::isfinite(sum) ? std::clamp(sum, -1.0f, 1.0f) : 0.0f;
        for (int c = 0; c < channels_; ++c) out[f * channels_ + c] = v;
    }
}

std::size_t AudioMixer::sounding() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(playing_.begin(), playing_.end(), [](const auto& e) { return !e.second.ended; }));
}

}  // namespace kerb
