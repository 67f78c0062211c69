#pragma once
// Music of the menu screens: one loop that carries on where it was as the player moves from
// one menu scene to the next, rather than starting over on every screen.

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Engine;

class MenuMusic : public Behaviour {
public:
    struct Statics {
        /// Seconds into the loop that the last menu scene had reached.
        double position = 0.0;
    };

    /// The looping music (scene; in the music group so the music volume governs it).
    Ref<AudioSource> music;

    /// Plays the music from where the previous menu left it.
    void start() override;
    /// Remembers how far the music has got.
    void update() override;
};

/// Footsteps of someone walking: a step each stride of ground covered, on the object's own
/// source. The figure on foot carries one.
class FootstepSound : public Behaviour {
public:
    /// Plays the steps (scene; the AudioSource on its own object when not set).
    Ref<AudioSource> source;
    /// Ground covered by one step, m (default 0.75).
    float strideLength = 0.75f;
    /// Slower than this, m/s, it is standing, not walking (default 0.3).
    float minSpeed = 0.3f;

    void start() override;
    /// Counts from where the figure stands now: hidden and shown again elsewhere (the driver
    /// leaving the bus), it has not walked there.
    void on_enable() override;
    /// Counts the ground covered on game time.
    void update() override;

private:
    Vec3 last_{0.0f};
    float covered_ = 0;
    int steps_ = 0;
};

}  // namespace kerb
