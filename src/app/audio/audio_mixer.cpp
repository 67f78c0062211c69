#include "app/audio/audio_mixer.hpp"

#include <algorithm>
#include <cmath>

namespace kerb {

namespace {
// How far from its end a voice may be dropped by the engine and still be heard to the end:
// a few frames' worth, longer than the lag between the engine's clock and this cursor.
constexpr double kTailSeconds = 0.1;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

AudioMixer::AudioMixer(int sample_rate, int channels)
    : sample_rate_(std::max(sample_rate, 1)),
      channels_(std::max(channels, 1)),
      limiter_release_(1.0f - static_cast<float>(std::exp(-1.0 / (0.2 * sample_rate_)))),
      limiter_hold_frames_(sample_rate_ / 20) {}

void AudioMixer::sync(const AudioSystem& audio) {
    // Clips released here may free their samples; do that outside the device's lock.
    std::vector<std::shared_ptr<const AudioClip>> released;
    std::lock_guard lock(mutex_);
    for (auto& [id, p] : playing_) p.seen = false;
    for (const Voice& v : audio.voices()) {
        if (!v.clip || v.clip->samples.empty()) continue;
        auto [it, added] = playing_.try_emplace(v.id);
        Playing& p = it->second;
        if (added) {
            p.clip = v.clip;
            p.cursor = std::max(0.0, v.position) * v.clip->sample_rate;
        }
        // A volume that is not a number silences that voice alone, not the whole mix.
        const float gain = finite_or_zero(v.volume * audio.gain(v.group));
        const float pan = std::isfinite(v.pan) ? std::clamp(v.pan, -1.0f, 1.0f) : 0.0f;
        // The balance law: a centred sound is at full loudness on both sides, as a plain
        // sound has always been; panning takes it away from the other side.
        p.target_left = gain * std::min(1.0f, 1.0f - pan);
        p.target_right = gain * std::min(1.0f, 1.0f + pan);
        p.pitch = std::isfinite(v.pitch) && v.pitch > 0 ? v.pitch : 1.0f;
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
    const auto n_frames = static_cast<std::size_t>(frames);
    scratch_.assign(n_frames * 2, 0.0f);
    {
        std::lock_guard lock(mutex_);
        const auto frames_f = static_cast<float>(frames);
        for (auto& [id, p] : playing_) {
            if (p.ended) continue;
            if (p.fresh) {
                p.left = p.target_left;
                p.right = p.target_right;
                p.fresh = false;
            }
            const float* s = p.clip->samples.data();
            const std::size_t size = p.clip->samples.size();
            const double n = static_cast<double>(size);
            const double step = static_cast<double>(p.clip->sample_rate) / sample_rate_ * p.pitch;
            const float l0 = p.left, r0 = p.right, l1 = p.target_left, r1 = p.target_right;
            double cursor = p.cursor;
            for (std::size_t f = 0; f < n_frames; ++f) {
                if (cursor >= n) {
                    if (!p.loop) {
                        p.ended = true;
                        break;
                    }
                    cursor = std::fmod(cursor, n);
                }
                const auto i = static_cast<std::size_t>(cursor);
                const float frac = static_cast<float>(cursor - static_cast<double>(i));
                const float a = s[i];
                const float b = i + 1 < size ? s[i + 1] : (p.loop ? s[0] : a);
                // A clip the game made itself may hold a NaN or an infinity: that sample
                // falls silent rather than turning the whole mix into NaN.
                const float sample = finite_or_zero(a + (b - a) * frac);
                // Weighted this way the last frame is at the new loudness exactly.
                const float w = static_cast<float>(f + 1) / frames_f;
                scratch_[2 * f] += sample * (l0 * (1.0f - w) + l1 * w);
                scratch_[2 * f + 1] += sample * (r0 * (1.0f - w) + r1 * w);
                cursor += step;
            }
            p.cursor = cursor;
            p.left = p.target_left;
            p.right = p.target_right;
        }
    }
    for (std::size_t f = 0; f < n_frames; ++f) {
        float l = finite_or_zero(scratch_[2 * f]);
        float r = finite_or_zero(scratch_[2 * f + 1]);
        // Sounds that stack up past full scale (a bump at full throttle under a cue) are
        // turned down for a moment rather than clipped, which would be heard as a crackle:
        // at once to the ceiling, held there longer than the period of the lowest note (or
        // the gain would pump within each cycle), then back to full over a fifth of a second.
        if (const float peak = std::max(std::fabs(l), std::fabs(r)); peak > kCeiling) {
            // Held as long as the sound itself stays too loud, cut further when it grows.
            limiter_hold_ = limiter_hold_frames_;
            if (peak * limiter_gain_ > kCeiling) limiter_gain_ = kCeiling / peak;
        }
        l = std::clamp(l * limiter_gain_, -1.0f, 1.0f);
        r = std::clamp(r * limiter_gain_, -1.0f, 1.0f);
        if (limiter_hold_ > 0)
            --limiter_hold_;
        else
            limiter_gain_ += (1.0f - limiter_gain_) * limiter_release_;
        float* o = out + f * static_cast<std::size_t>(channels_);
        if (channels_ == 1) {
            o[0] = 0.5f * (l + r);
            continue;
        }
        o[0] = l;
        o[1] = r;
        for (int c = 2; c < channels_; ++c) o[c] = 0.5f * (l + r);
    }
}

std::size_t AudioMixer::sounding() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(playing_.begin(), playing_.end(), [](const auto& e) { return !e.second.ended; }));
}

}  // namespace kerb
