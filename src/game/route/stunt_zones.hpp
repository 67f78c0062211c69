#pragma once
// The two zones of a stunt course: the fail zone ends the level as lost and slows the world to
// half speed; the finish zone ends it as won. Each switches the other off on use.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Collider;

/// Fail zone trigger volume; reacts to the bus's "sitcar" collider.
class StuntFailScript : public Behaviour {
public:
    /// Time scale the world runs at after a fail.
    static constexpr double kFailedTimeScale = 0.5;
    /// Game seconds from the fail to `Gameovershow`.
    static constexpr double kGameOverDelay = 2.0;

    /// Disabled `kGameOverDelay` seconds of game time after the fail (scene data).
    Ref<Image> failedimage;

    /// Camera let go, half speed, level failed, controls hidden, finish zones off.
    void on_trigger_enter(Collider& other) override;
    /// Run by name after the delay: fails the level again (ignored) and disables `failedimage`.
    void Gameovershow();
};

/// Finish zone trigger volume; reacts to the bus's "Player" collider.
class StuntFinalPosition : public Behaviour {
public:
    /// What the "LevelEnd" label reads once the finish is reached.
    static constexpr const char* kLevelEndText = "Level Complete . . .";

    /// Camera let go, controls hidden, steering full left, fail zones off, level completed.
    void on_trigger_enter(Collider& other) override;
};

}  // namespace kerb
