#pragma once
// Boarding the bus again: a trigger volume that the bus's door ("sitcar") enters when the
// figure on foot stands beside it, and the enter button it offers.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

/// On a trigger volume carried by the figure on foot, so the bus's door trigger entering it
/// means the figure is at the door.
class PlayerSitInCar : public Behaviour {
public:
    /// The follow camera's target on buses 1 to 4.
    Ref<GameObject> carCom1, carCom2, carCom3, carCom4;
    /// The figure on foot, hidden on boarding.
    Ref<GameObject> player;
    /// The enter button.
    Ref<GameObject> enterCarButton;
    /// The on-screen joystick, hidden on boarding.
    Ref<GameObject> joystick;
    /// The exit button, shown on boarding.
    Ref<GameObject> exitButton;

    /// A collider tagged "sitcar" shows the enter button.
    void on_trigger_enter(Collider& other) override;
    /// Any collider inside keeps the enter button shown.
    void on_trigger_stay(Collider& other) override;
    /// Any collider leaving hides it.
    void on_trigger_exit(Collider& other) override;
    /// The figure hidden (it boarded, or another took over): its enter button goes too.
    void on_disable() override;

    /// Back in the bus: speedometer, camera on the chosen bus (unchanged for a bus number
    /// outside 1 to 4) following its velocity, driving controls, exit button, buses dynamic.
    void EnterButtonClicked();
};

}  // namespace kerb
