#pragma once
// The audio model: clips, sources, the listener and voices. The engine keeps track of what
// plays and for how long (in real time, as sound does not slow with the game clock), and once a
// frame works out each voice's loudness, pitch and pan from its source and the listener; the
// desktop player mixes the voices, the headless runner stays silent (or records them).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"

namespace kerb {

/// A sound: mono samples at a sample rate. Shared by every source that plays it.
struct AudioClip {
    std::string name;
    int sample_rate = 44100;
    std::vector<float> samples;  ///< -1..1
    /// Length in seconds.
    double length() const { return sample_rate > 0 ? static_cast<double>(samples.size()) / sample_rate : 0.0; }
};

/// Makes the samples of a clip (mono, -1..1) made by code rather than read from a file.
using ClipMaker = std::function<std::vector<float>()>;

/// Which of the player's volume controls a sound answers to.
enum class AudioGroup { effects = 0, music = 1 };
inline constexpr int kAudioGroupCount = 2;

class AudioSource;
class AudioListener;

/// One sound playing.
struct Voice {
    std::uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    AudioSource* source = nullptr;
    double position = 0.0;  ///< seconds into the clip (of the clip's own time: pitch moves it faster)
    /// Loudness 0..: the source's volume (times a one-shot's scale) times its fall-off with
    /// distance; the player's and the listener's volumes are applied on top (AudioSystem::gain).
    float volume = 1.0f;
    float volume_scale = 1.0f;  ///< a one-shot's own factor on its source's volume
    float pitch = 1.0f;         ///< playback rate: 2 an octave up, 0.5 an octave down
    float pan = 0.0f;           ///< -1 left only, 0 both sides fully, 1 right only
    AudioGroup group = AudioGroup::effects;
    bool loop = false;
    bool one_shot = false;
};

/// Every playing voice, the listener and the volumes. Owned by the engine.
///
/// Loudness of a voice on the device: voice volume x listener volume x master x its group's
/// volume, and nothing while muted. The listener volume is the game's (the pause silences it);
/// master, group volumes and mute are the player's settings.
class AudioSystem {
public:
    AudioSystem();
    /// Stops the thread of `make_clips_ahead` after the clip it is making (without waiting).
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// The game's master volume 0..1 (default 1): the audio listener's volume.
    float listener_volume() const { return listener_volume_; }
    void set_listener_volume(float v) { listener_volume_ = clamp01(v); }

    /// The player's overall volume 0..1 (default 1).
    float master_volume() const { return master_volume_; }
    void set_master_volume(float v) { master_volume_ = clamp01(v); }
    /// The player's volume 0..1 of a group (default 1).
    float group_volume(AudioGroup g) const { return group_volume_[index(g)]; }
    void set_group_volume(AudioGroup g, float v) { group_volume_[index(g)] = clamp01(v); }
    /// Everything silent whatever the volumes (default off).
    bool muted() const { return muted_; }
    void set_muted(bool m) { muted_ = m; }
    /// What a voice of group `g` is multiplied by on its way out: the listener, master and group
    /// volumes, 0 while muted.
    float gain(AudioGroup g) const { return muted_ ? 0.0f : listener_volume_ * master_volume_ * group_volume(g); }

    /// Clips by name (loaded from content or made by the game). Adding one replaces the clip,
    /// or the clip still to be made, of the same name.
    void add_clip(std::shared_ptr<const AudioClip> clip);
    /// Adds a clip that `make` makes the first time it is needed: asked for by `clip` (a
    /// scene that sets it on a source, a cue played), or by the thread of `make_clips_ahead`.
    /// A sound nobody plays then costs nothing at start-up, and the samples are the same
    /// whoever made them. `make` may run on another thread: it must use nothing but its own
    /// state. Replaces a clip of the same name.
    void add_clip_maker(std::string name, int sample_rate, ClipMaker make);
    /// The clip called `name`, made now on the calling thread if it is still to be made (even
    /// while the thread of `make_clips_ahead` is making it: the first done is kept); nullptr
    /// when there is none. Any thread.
    std::shared_ptr<const AudioClip> clip(const std::string& name) const;
    /// Makes every clip still to be made, one after another, on a thread of the lowest
    /// priority, so a player who has the menu up meets no wait when a level loads its sounds.
    /// Does nothing where there are no threads (a browser page): there each clip is made
    /// when first needed. Clips added later are made if the thread is still at work.
    void make_clips_ahead();
    /// How many clips are still to be made.
    std::size_t clips_to_make() const;

    const std::vector<Voice>& voices() const { return voices_; }
    /// Called by the engine once a frame with the real frame time: voices move on by their
    /// pitch, clips that ended go, and each voice takes its source's volume, pitch and place.
    void advance(double real_dt);

    /// The listener that hears positional sounds: the last one enabled (nullptr: none, and
    /// positional sounds play as if at the listener).
    const AudioListener* listener() const { return listeners_.empty() ? nullptr : listeners_.back(); }

    // Used by AudioSource and AudioListener.
    /// Starts a voice `position` seconds into the clip (wrapped when looping); 0 without a clip.
    std::uint64_t start(AudioSource* source, std::shared_ptr<const AudioClip> clip, float volume, bool loop, bool one_shot, double position = 0.0);
    void stop_source(AudioSource* source, bool one_shots_too);
    bool source_playing(const AudioSource* source) const;
    /// Seconds into its own clip of a source's playing voice (0 when it plays nothing).
    double source_time(const AudioSource* source) const;
    void add_listener(const AudioListener* l);
    void remove_listener(const AudioListener* l);
    /// Total voices started since the engine began (tests count cues with it).
    std::uint64_t started_count() const { return next_id_ - 1; }

private:
    static float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN reads as 0
    static std::size_t index(AudioGroup g) { return static_cast<std::size_t>(g) < kAudioGroupCount ? static_cast<std::size_t>(g) : 0; }
    void place(Voice& v) const;

    float listener_volume_ = 1.0f;
    float master_volume_ = 1.0f;
    std::array<float, kAudioGroupCount> group_volume_{1.0f, 1.0f};
    bool muted_ = false;
    std::vector<Voice> voices_;
    // The clip table, and the clips still to be made, behind a lock of its own
    // (`make_clips_ahead`'s thread works on it too).
    struct Clips;
    std::shared_ptr<Clips> clips_;
    std::vector<const AudioListener*> listeners_;
    std::uint64_t next_id_ = 1;
};

/// Plays clips on an object. `play` restarts its own clip (cutting off the previous play);
/// `play_one_shot` starts an extra voice, so quick cues overlap. Volume and pitch may change
/// while it plays; its voices follow once a frame.
///
/// Positional sound: with `spatial_blend` 1 the source is heard from its object's place, full
/// within `min_distance` of the listener, falling off as min_distance / distance beyond it and
/// fading to nothing at `max_distance`, panned towards the side it is on. 0 (the default) is a
/// plain sound, the same everywhere; values between mix the two.
class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    float volume = 1.0f;   ///< 0.. (default 1)
    float pitch = 1.0f;    ///< playback rate, kept within 0.05..8 (default 1)
    bool loop = false;
    bool play_on_awake = false;  ///< plays its clip each time it is enabled
    AudioGroup group = AudioGroup::effects;
    float spatial_blend = 0.0f;  ///< 0 plain .. 1 positional (default 0)
    float min_distance = 5.0f;   ///< metres heard at full volume (default 5)
    float max_distance = 120.0f; ///< metres beyond which it is silent (default 120)

    void play();
    /// Plays its clip from `seconds` into it (wrapped into the clip's length when looping).
    void play_from(double seconds);
    void stop();
    void play_one_shot(std::shared_ptr<const AudioClip> one_shot, float volume_scale = 1.0f);
    /// Its own clip (not one-shots) is playing.
    bool is_playing() const;
    /// Seconds into its own clip while playing, else 0.
    double time() const;

    /// Name of the clip, for scene data (looked up in the engine's clips).
    std::string clip_name() const { return clip ? clip->name : std::string(); }
    void set_clip_name(const std::string& name);

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
};

/// The ears of positional sound, usually on the camera: distances are measured from its object
/// and its right-hand side is the right channel.
class AudioListener : public Component {
public:
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
};

}  // namespace kerb
