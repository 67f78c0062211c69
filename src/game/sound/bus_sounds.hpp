#pragma once
// What a bus sounds like besides its engine: tyres squealing when it slides, the air brakes
// hissing as it comes to a stop or parks in a bay, the door at stops, the reverse beeper, and
// bumps as loud as the knock that made them. Sits beside the bus's vehicle controller.

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Rigidbody;
class VehicleController;

class BusSounds : public Behaviour {
public:
    /// Looping squeal, louder the more the tyres slide (scene).
    Ref<AudioSource> tyreSource;
    /// Looping beeper, on while the bus backs (scene).
    Ref<AudioSource> reverseSource;
    /// One-shots: air brakes and bumps (scene).
    Ref<AudioSource> effectsSource;
    /// One-shots at the door: opening and closing (scene; the effects source when not set).
    Ref<AudioSource> doorSource;
    /// Sideways sliding speed at which the tyres begin to squeal, m/s (default 2.5; half that
    /// with traction control off).
    float slideSpeed = 2.5f;
    /// Impact speed of the quietest bump heard, m/s (default 1.5); 8 m/s or more is full volume.
    float bumpSpeed = 1.5f;
    /// Loudness of the squeal at its fullest (default 0.8).
    float tyreVolume = 0.8f;

    /// Tells the bus that its door opens at a stop: the door is heard opening now and closing
    /// when the bus is let go again.
    void DoorOpened();
    /// The door is open (and will be heard closing when the bus is released).
    bool door_open() const { return door_open_; }
    /// How hard the tyres squeal now, 0..1.
    float squeal() const { return squeal_; }

    void start() override;
    void update() override;
    void on_collision_enter(const Collision& collision) override;

private:
    void one_shot(AudioSource* source, const char* clip, float scale);
    Ref<VehicleController> vehicle_;
    Ref<Rigidbody> body_;
    float squeal_ = 0;
    float fastest_since_stop_ = 0;
    double last_bump_ = -1.0;
    bool was_frozen_ = false;
    bool door_open_ = false;
};

/// The level's sound events that scene buttons raise, on the level's sound object: they reach
/// the bus being driven (the one active BusSounds).
class LevelSounds : public Behaviour {
public:
    /// The door of the driven bus opens (the stop's door button).
    void BusDoorOpened();
};

}  // namespace kerb
