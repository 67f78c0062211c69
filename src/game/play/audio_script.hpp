#pragma once
// The sound cue service of a scene: level complete, level failed, the button click and the
// garage arrows' click, each started as a one-shot so quick cues overlap.

#include <memory>
#include <string>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Engine;

class AudioScript : public Behaviour {
public:
    struct Statics {
        /// The service created last: the current scene's.
        Ref<AudioScript> instance;
    };
    /// The current scene's service, or nullptr.
    static AudioScript* instance(Engine& engine);

    std::shared_ptr<const AudioClip> levelCompleteClip;
    std::shared_ptr<const AudioClip> levelFailedClip;
    std::shared_ptr<const AudioClip> clickClip;
    std::shared_ptr<const AudioClip> settingsClickClip;
    /// The audio source on the service's own object, taken when the scene starts.
    Ref<AudioSource> audioSource;

    /// Becomes the instance.
    void awake() override;
    /// Takes the audio source of its own object.
    void start() override;

    /// Each starts its clip as a one-shot on `audioSource`; nothing without a source.
    void PlayClickSound();
    void PlaySettingsClickSound();
    void PlayLevelCompleteSound();
    void PlayLevelFailedSound();

    // Clip fields by name, for scene data (looked up among the engine's clips).
    std::string level_complete_clip_name() const { return name_of(levelCompleteClip); }
    void set_level_complete_clip_name(const std::string& n) { levelCompleteClip = clip_named(n); }
    std::string level_failed_clip_name() const { return name_of(levelFailedClip); }
    void set_level_failed_clip_name(const std::string& n) { levelFailedClip = clip_named(n); }
    std::string click_clip_name() const { return name_of(clickClip); }
    void set_click_clip_name(const std::string& n) { clickClip = clip_named(n); }
    std::string settings_click_clip_name() const { return name_of(settingsClickClip); }
    void set_settings_click_clip_name(const std::string& n) { settingsClickClip = clip_named(n); }

private:
    void play(const std::shared_ptr<const AudioClip>& clip);
    static std::string name_of(const std::shared_ptr<const AudioClip>& c) { return c ? c->name : std::string(); }
    std::shared_ptr<const AudioClip> clip_named(const std::string& name) const;
};

}  // namespace kerb
