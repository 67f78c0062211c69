#pragma once
// The note of a vehicle's engine: two looping sources, a smooth idle and a rough working note,
// pitched together from the engine's revs and blended by its load. On a vehicle with a
// VehicleController the revs come from its speed and the driver's throttle; on anything else
// (a traffic car on its path) from how fast its object moves.

#include <vector>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "game/sound/engine_revs.hpp"

namespace kerb {

class VehicleController;

class EngineSound : public Behaviour {
public:
    /// The smooth note, heard most at idle and when coasting (scene; needed for any sound).
    Ref<AudioSource> idleSource;
    /// The rough note of the engine at work (scene; optional).
    Ref<AudioSource> loadSource;
    /// Loudness of the whole engine, 0.. (default 1): quieter for traffic cars.
    float volume = 1.0f;
    /// Share of `volume` heard at idle with no load, 0..1 (default 0.5); full load gives all of it.
    float idleLoudness = 0.5f;
    /// Revs at rest, rpm (default 650).
    float idleRpm = 650.0f;
    /// The governor's limit, rpm (default 2300).
    float maxRpm = 2300.0f;
    /// Cylinders of the four-stroke engine (default 6): the note is rpm / 60 x cylinders / 2 Hz.
    int cylinders = 6;
    /// Engine turns per wheel turn, first gear first (default a bus's five gears).
    std::vector<float> gearRatios{20.0f, 12.0f, 7.8f, 5.6f, 4.4f};
    /// m (default 0.55).
    float wheelRadius = 0.55f;

    /// The engine as it turns now.
    const EngineRevs& revs() const { return revs_; }
    /// The pitch the sources play at for `revs`: its firing frequency over the clips' note.
    static float pitch_for(const EngineRevs& revs);

    /// Builds the engine from the fields and starts both notes.
    void start() override;
    void on_enable() override;
    /// Revs follow the vehicle on game time (they stand still while the clock does); the notes
    /// play whenever the engine is awake.
    void update() override;

private:
    void play_notes();
    EngineRevs revs_;
    Ref<VehicleController> vehicle_;
    Vec3 last_position_{0.0f};
    bool has_last_ = false;
    float last_speed_ = 0;
};

}  // namespace kerb
