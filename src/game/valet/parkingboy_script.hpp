#pragma once
// The key hand-over to the valet: the valet dialog, the key-change scene with its own camera,
// and the valet taking over as the figure on foot.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

/// On the hand-over point's box collider (its trigger volume), which starts disabled and is
/// switched on by the entrance bay's objective dialog.
class ParkingboyScript : public Behaviour {
public:
    /// Seconds of game time the businessman holds the key before the valet has it.
    static constexpr double kKeyChangeSeconds = 1.2;
    /// Seconds of game time from the valet dialog's OK to the valet taking over.
    static constexpr double kHandOverSeconds = 3.0;

    Ref<GameObject> fakeparkingboy;          ///< the first valet figure, hidden at the hand-over
    Ref<GameObject> parkingboyoriginal;      ///< the valet who takes over as the figure on foot
    Ref<GameObject> myplayer;                ///< the driver, hidden at the hand-over
    Ref<GameObject> parkingboydialouge;      ///< the valet dialog
    Ref<GameObject> parkingboycamerapivot;   ///< the follow camera's target after the hand-over
    Ref<GameObject> parkingboypath;          ///< the valet's path, hidden at the hand-over
    Ref<GameObject> finalparkingpath;        ///< the path to the final bay, shown after it
    Ref<GameObject> parkingboyoriginalcom;   ///< the camera target on the valet
    Ref<GameObject> arrow;                   ///< shown while the hand-over point is armed
    Ref<GameObject> parkingcharacters;       ///< the figures of the key-change scene
    Ref<GameObject> parkingcamera;           ///< the key-change scene's camera
    Ref<GameObject> maincamerahandle;        ///< the main camera rig
    Ref<GameObject> businessmankey;          ///< the key in the businessman's hand
    Ref<GameObject> valletboykey;            ///< the key in the valet's hand

    /// A collider tagged "parkingboy" opens the valet dialog.
    void on_trigger_enter(Collider& other) override;
    /// The valet dialog's OK: the key-change scene; both triggers off; the take-over 3 s later.
    void parkingboyokbuttonclicked();
    /// The businessman's key, 1.2 s of game time, then the valet's.
    Task keychange();
    /// The take-over: main camera back on the valet, the final bay's path, the valet becomes
    /// `ExitCarScript`'s figure on foot.
    void parkingboyscripthandler();
};

}  // namespace kerb
