#pragma once
// Leaving the bus on foot, the police fine dialog's OK, and the dance scene.

#include <array>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "game/onfoot/on_foot_common.hpp"

namespace kerb {

class Rigidbody;

/// One per level; the traffic stop, the fine post, the valet and the boarding trigger find it
/// by type. Driving: buses dynamic, driving controls and exit button shown, camera on the bus.
/// On foot: all four buses kinematic, `player` and `joystick` shown, camera on `playerCom`
/// with `followVelocity` clear, `speedmeter` hidden. Neither step checks the current state.
class ExitCarScript : public Behaviour {
public:
    /// Points beside buses 1 to 4 where the figure on foot is placed on leaving (positions only).
    Ref<GameObject> playerPos1, playerPos2, playerPos3, playerPos4;
    /// The figure on foot shown on leaving (the driver; the valet after the key hand-over).
    Ref<GameObject> player;
    /// The on-screen joystick shown while on foot.
    Ref<GameObject> joystick;
    /// Rigid bodies of buses 1 to 4.
    Ref<Rigidbody> carKinematic1, carKinematic2, carKinematic3, carKinematic4;
    /// The follow camera's target on the figure on foot.
    Ref<GameObject> playerCom;
    /// The exit button.
    Ref<GameObject> exitCarButton;
    /// The driver's animated figure used by the dance; has a child named "Harry".
    Ref<GameObject> PlayerAnimator;
    /// The figure put in the driver's place by the dance.
    Ref<GameObject> FakePoliceMan;
    /// The joystick the police fine post hides.
    Ref<GameObject> MyJoystick;
    /// Silenced by the fine dialog's OK.
    Ref<AudioSource> GPsound;
    /// Enabled by the dance.
    Ref<AudioSource> Dancesound;
    /// The dance dialog.
    Ref<GameObject> DanceDialog;
    /// The speedometer display, hidden while on foot.
    Ref<GameObject> speedmeter;

    /// The driver leaves the bus: controls swapped for the joystick, camera on the figure,
    /// every bus frozen, the figure at the chosen bus's exit point (left where it is for a bus
    /// number outside 1 to 4).
    void ExitCarClicked();
    /// Clears the kinematic flag of the four buses, in order 1 to 4.
    void CarKinematicFalse();
    /// The fine dialog's OK: the fine post's dialog closes, `GPsound` is disabled.
    void OkButtonclicked();
    /// Shows `DanceDialog`.
    void ShowDancingDialog();
    /// The dance: `Dancesound` on, "Harry" detached to the scene root, `FakePoliceMan` shown at
    /// `PlayerAnimator`'s position, `PlayerAnimator` hidden.
    void StartDance();

    /// The four buses' bodies in order 1 to 4.
    std::array<Ref<Rigidbody>, kLevelBusCount> buses() const {
        return {carKinematic1, carKinematic2, carKinematic3, carKinematic4};
    }
};

}  // namespace kerb
