#pragma once
// A looping four-picture flame on a display image: a pause with the image hidden, then the
// four pictures in turn, each for `time` seconds of game time.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class Image;

class FlameAnimation : public Behaviour {
public:
    /// Seconds each picture (and the hidden pause) lasts, taken when the scene starts.
    static constexpr float kStartTime = 0.03f;

    /// The four pictures, by sprite name (scene data).
    std::string flame1, flame2, flame3, flame4;
    /// The image that shows them (scene data).
    Ref<Image> Flame;
    /// Seconds per picture (set to 0.03 when the scene starts, whatever the scene held).
    float time = kStartTime;

    /// Starts the loop. It stops for good when the object is deactivated.
    void start() override;

    /// Hidden for `time`, then flame1 to flame4 for `time` each, without end.
    Task animate();
};

}  // namespace kerb
