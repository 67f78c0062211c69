#pragma once
// The audio model: clips, sources and voices. The engine keeps track of what plays and for
// how long (in real time, as sound does not slow with the game clock); the desktop player
// mixes the voices, the headless runner stays silent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"

namespace kerb {

/// A sound: mono samples at a sample rate. Shared by every source that plays it.
struct AudioClip {
    std::string name;
    int sample_rate = 44100;
    std::vector<float> samples;  ///< -1..1
    /// Length in seconds.
    double length() const { return sample_rate > 0 ? static_cast<double>(samples.size()) / sample_rate : 0.0; }
};

class AudioSource;

/// One sound playing.
struct Voice {
    std::uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    AudioSource* source = nullptr;
    double position = 0.0;  ///< seconds into the clip
    float volume = 1.0f;
    bool loop = false;
    bool one_shot = false;
};

/// Every playing voice and the listener's volume. Owned by the engine.
class AudioSystem {
public:
    /// Master volume 0..1 (default 1); applies to everything.
    float listener_volume() const { return listener_volume_; }
    void set_listener_volume(float v) { listener_volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }

    /// Clips by name (loaded from content or made by the game).
    void add_clip(std::shared_ptr<const AudioClip> clip);
    std::shared_ptr<const AudioClip> clip(const std::string& name) const;

    const std::vector<Voice>& voices() const { return voices_; }
    /// Called by the engine once a frame with the real frame time.
    void advance(double real_dt);

    // Used by AudioSource.
    std::uint64_t start(AudioSource* source, std::shared_ptr<const AudioClip> clip, float volume, bool loop, bool one_shot);
    void stop_source(AudioSource* source, bool one_shots_too);
    bool source_playing(const AudioSource* source) const;
    /// Total voices started since the engine began (tests count cues with it).
    std::uint64_t started_count() const { return next_id_ - 1; }

private:
    float listener_volume_ = 1.0f;
    std::vector<Voice> voices_;
    std::vector<std::shared_ptr<const AudioClip>> clips_;
    std::uint64_t next_id_ = 1;
};

/// Plays clips on an object. `play` restarts its own clip (cutting off the previous play);
/// `play_one_shot` starts an extra voice, so quick cues overlap.
class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool play_on_awake = false;  ///< plays its clip each time it is enabled

    void play();
    void stop();
    void play_one_shot(std::shared_ptr<const AudioClip> one_shot, float volume_scale = 1.0f);
    /// Its own clip (not one-shots) is playing.
    bool is_playing() const;

    /// Name of the clip, for scene data (looked up in the engine's clips).
    std::string clip_name() const { return clip ? clip->name : std::string(); }
    void set_clip_name(const std::string& name);

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
};

}  // namespace kerb
