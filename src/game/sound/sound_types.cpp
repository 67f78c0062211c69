/*
 * Binds the sound behaviours to the names the type registry knows them by, pairing each string
 * with a member pointer. Settings and scene references go in as fields, and methods to be called
 * by name go in as ops. The strings stand apart from the C++ identifiers, so renaming a member
 * leaves its registered name as it was.
 */
#include "game/sound/sound_types.hpp"

#include "engine/registry.hpp"
#include "game/sound/bus_sounds.hpp"
#include "game/sound/engine_sound.hpp"
#include "game/sound/menu_music.hpp"
#include "game/sound/volume_controls.hpp"

namespace kerb {

void register_sound_types(TypeRegistry& r) {
    // Only the settings are listed; the running state, such as the revs and the last position,
    // stays private and is built up at run time.
    r.add<EngineSound, Behaviour>("EngineSound")
        .field("idleSource", &EngineSound::idleSource)
        .field("loadSource", &EngineSound::loadSource)
        .field("volume", &EngineSound::volume)
        .field("idleLoudness", &EngineSound::idleLoudness)
        .field("idleRpm", &EngineSound::idleRpm)
        .field("maxRpm", &EngineSound::maxRpm)
        .field("cylinders", &EngineSound::cylinders)
        .field("gearRatios", &EngineSound::gearRatios)
        .field("wheelRadius", &EngineSound::wheelRadius);
    r.add<BusSounds, Behaviour>("BusSounds")
        .field("tyreSource", &BusSounds::tyreSource)
        .field("reverseSource", &BusSounds::reverseSource)
        .field("effectsSource", &BusSounds::effectsSource)
        .field("doorSource", &BusSounds::doorSource)
        .field("slideSpeed", &BusSounds::slideSpeed)
        .field("bumpSpeed", &BusSounds::bumpSpeed)
        .field("tyreVolume", &BusSounds::tyreVolume)
        .op("DoorOpened", &BusSounds::DoorOpened);
    r.add<LevelSounds, Behaviour>("LevelSounds").op("BusDoorOpened", &LevelSounds::BusDoorOpened);
    // Pointer presses and drags reach the slider through its virtual handlers, so only the two
    // step methods need names here.
    r.add<VolumeSlider, Behaviour>("VolumeSlider")
        .field("channel", &VolumeSlider::channel)
        .field("slider", &VolumeSlider::slider)
        .field("valueText", &VolumeSlider::valueText)
        .field("step", &VolumeSlider::step)
        .op("Increase", &VolumeSlider::Increase)
        .op("Decrease", &VolumeSlider::Decrease);
    r.add<VolumeOptions, Behaviour>("VolumeOptions")
        .field("muteTick", &VolumeOptions::muteTick)
        .op("MuteButtonClicked", &VolumeOptions::MuteButtonClicked);
    r.add<SoundSettings, Behaviour>("SoundSettings").field("muteKey", &SoundSettings::muteKey);
    // The remembered position is not a field: it lives in the engine's statics, shared between
    // instances.
    r.add<MenuMusic, Behaviour>("MenuMusic").field("music", &MenuMusic::music);
    r.add<FootstepSound, Behaviour>("FootstepSound")
        .field("source", &FootstepSound::source)
        .field("strideLength", &FootstepSound::strideLength)
        .field("minSpeed", &FootstepSound::minSpeed);
}

}  // namespace kerb
