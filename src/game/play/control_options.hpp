#pragma once
// The control-scheme choice shared by the level controller's option panel and the pause
// menu's: the tick marks, the steering controls that match the scheme, the stored scheme and
// the tilt flag.

#include "engine/object.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Engine;

/// Control schemes as stored under "Controls".
enum class ControlScheme { steering_wheel = 1, buttons = 2, tilt = 3 };

/// The scheme read from "Controls" (2, buttons, when the key is absent or holds the first
/// run's string).
int stored_control_scheme(Engine& engine);

/// The objects an option panel switches.
struct ControlOptionObjects {
    Ref<GameObject> buttonsTick, steeringTick, TiltTick;
    Ref<GameObject> Steering, LeftButton, RightButton;
};

/// One of the three option buttons: click, ticks, steering controls, "Controls", tilt flag.
void choose_control_scheme(Engine& engine, const ControlOptionObjects& objects, ControlScheme scheme);

/// Shows the tick of `scheme` and hides the other two; any other value leaves them as they are.
void show_scheme_tick(const ControlOptionObjects& objects, int scheme);

/// Shows or hides a referenced object; nothing when the reference is empty.
inline void set_shown(const Ref<GameObject>& object, bool shown) {
    if (GameObject* o = object.get()) o->set_active(shown);
}

}  // namespace kerb
