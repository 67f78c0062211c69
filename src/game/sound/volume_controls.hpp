#pragma once
// Volume controls for any settings screen: a slider per volume, which a finger or the mouse
// drags, and a mute button with its tick. Both show the settings as they are now, so a change
// made elsewhere (the mute key, another screen) is seen at once.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"
#include "game/sound/volume_settings.hpp"

namespace kerb {

/// On a slider's object (which needs a RectTransform and an Image to catch the pointer).
class VolumeSlider : public Behaviour {
public:
    /// The volume it sets (default master).
    VolumeChannel channel = VolumeChannel::master;
    /// Shows the value (scene; the Slider on its own object when not set).
    Ref<Slider> slider;
    /// Reads the value as a percentage, "80 %" (scene; optional).
    Ref<Text> valueText;
    /// Step of `Increase` and `Decrease` (default 0.1).
    float step = 0.1f;

    /// One step louder or quieter (for buttons and keys).
    void Increase();
    void Decrease();

    void start() override;
    /// Shows the current setting.
    void update() override;

    bool handles_pointer() const override { return true; }
    /// Pressing or dragging sets the volume to the pointer's place along the slider.
    void on_pointer_down(const PointerEvent& e) override { set_from(e.position); }
    void on_drag(const PointerEvent& e) override { set_from(e.position); }

private:
    void set_from(Vec2 position);
    void show();
};

/// The mute switch of a settings screen.
class VolumeOptions : public Behaviour {
public:
    /// Shown while the sound is muted (scene; optional).
    Ref<GameObject> muteTick;

    /// Mutes or unmutes everything; the setting is stored.
    void MuteButtonClicked();
    void update() override;
};

/// The player's sound settings in a scene: applies the stored volumes when the scene starts
/// and toggles mute with a key. The levels and the menus carry one.
class SoundSettings : public Behaviour {
public:
    /// Key that mutes and unmutes (default "m").
    std::string muteKey = "m";

    void awake() override;
    void update() override;
};

}  // namespace kerb
