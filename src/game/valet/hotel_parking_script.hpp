#pragma once
// The hotel entrance bay: a second with the bus inside parks it, hides the driving controls
// and opens the valet objective.

#include <array>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"
#include "game/onfoot/on_foot_common.hpp"

namespace kerb {

class Rigidbody;

/// On the entrance bay's box collider (its trigger volume). Idle, filling while the bus's
/// door ("sitcar") is inside, then parked; after the key hand-over its collider is off.
class HotelParkingScript : public Behaviour {
public:
    /// The parking progress image (fill 0..1 shows the wait), switched as a component.
    Ref<Image> parkingimage;
    /// The bus is inside the bay (scene data leaves it false).
    bool isparkingtrue = false;
    /// Rigid bodies of buses 1 to 4.
    Ref<Rigidbody> car1, car2, car3, car4;
    /// The bay's display: hidden once parked, shown again when a collider leaves.
    Ref<GameObject> parkingimageobject;
    /// The exit button, shown once parked.
    Ref<GameObject> exitcarbutton;
    /// The guide path to the bay.
    Ref<GameObject> hotelparkingpath;
    /// The objective dialog shown once parked.
    Ref<GameObject> hotelparkingobjectivedialouge;
    /// The valet's path, shown once parked.
    Ref<GameObject> parkingboypath;

    /// The wait: the frame's game time added to the fill (kept within 0..1) while the bus is
    /// inside and the fill is below 1, then the parked step.
    void update() override;
    void on_trigger_enter(Collider& other) override;
    /// Any collider leaving resets the wait and restores the guide path.
    void on_trigger_exit(Collider& other) override;

    /// The parked step; acts only on the frame the fill reaches exactly 1.
    void PlayerParkingPostionTransform();
    /// The objective dialog's OK: the valet's arrow shows and the hand-over point is armed.
    void OKhotelparkingobjectivedialougeclicked();
};

}  // namespace kerb
