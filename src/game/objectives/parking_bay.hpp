#pragma once
// What the passenger stop bay and the final bay share: the one-second wait with the bus
// inside the trigger volume, the snap that parks and freezes every bus of the level, and the
// release test on the bay class's passenger counter.

#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class ParkingBay : public Behaviour {
public:
    /// Number of buses a level carries under "Cars".
    static constexpr std::size_t kBusCount = 4;

    /// The bus is inside the trigger volume.
    bool isInParkingPosition = false;
    /// The bay has snapped the bus; it fills no more.
    bool isReadyTostartParking = false;
    /// The bus has been released (stop) or the level completed (final bay).
    bool isPassengerIsInTheBus = false;
    /// The parking progress image (fill 0..1 shows the wait).
    Ref<Image> parkingImage;
    Ref<GameObject> MainCamera;
    Ref<GameObject> ParkingCamera;
    /// Children 0 to 3 of "Cars", taken when the behaviour starts.
    std::vector<Ref<GameObject>> Buses = std::vector<Ref<GameObject>>(kBusCount);

    /// Takes the buses, resets the class's counter and its own flags.
    void start() override;
    /// The wait while the bus is inside; the release once the class's counter reads 1.
    void update() override;
    /// A collider tagged "Player" starts the wait (enter) or cancels it (exit).
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;

    /// The snap: every bus on the bay and frozen, the stop camera, the bay's markers hidden.
    virtual void ActivateParking() = 0;
    /// The release (stop) or the completion (final bay).
    virtual void DriveBusAgain() = 0;

protected:
    /// The class-wide passenger counter of the bay's class.
    virtual int& passenger_count() = 0;
    /// Fill to 0, parked flag, every bus moved onto the bay and frozen.
    void snap_buses();
    /// Lets physics move every bus again.
    void release_buses();
};

}  // namespace kerb
