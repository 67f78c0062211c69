#pragma once
// The police fine post: stops the walking driver and opens the fine dialog, whose OK shows a
// passenger character.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

/// On the fine post's trigger volume. The dialog opens only while it is not already shown;
/// closing it does not bring the joystick back.
class ChallanPositionScript : public Behaviour {
public:
    /// The fine dialog.
    Ref<GameObject> challandialouge;
    /// The character shown, with its animation controller enabled, by the dialog's OK.
    Ref<GameObject> passengercharacter;
    /// Hidden by the dialog's OK.
    Ref<GameObject> parkingpath;

    /// A collider tagged "challan": the stored joystick axes to 0 (the driver stops), the
    /// scene's joystick (`ExitCarScript.MyJoystick`) hidden, the dialog shown.
    void on_trigger_enter(Collider& other) override;
    /// The dialog closes, `parkingpath` goes, `passengercharacter` shows and animates.
    void DialougeBoxFalse();
};

}  // namespace kerb
