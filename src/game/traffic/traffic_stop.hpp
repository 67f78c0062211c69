#pragma once
// A traffic car that halts when the bus comes close and offers the stop-car button, with which
// the player holds it and leaves the bus on foot.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class PathMover;

/// On each traffic car, whose object carries a path mover, a "wheelrotation" wheel spinner and
/// a trigger volume the bus's door ("sitcar") can enter, and a child "parking pathParent"
/// whose first child is the car's parking path. Moving, halted by the bus (mover paused,
/// wheels still, button shown) or held by the button (parking path shown, driver on foot).
class TrafficStop : public Behaviour {
public:
    struct Statics {
        /// The car last halted by the bus, for the rest of the level; the button acts on it.
        Ref<GameObject> TrafficCar;
    };
    static Ref<GameObject>& TrafficCar(Engine& engine);

    /// The stop-car button.
    Ref<GameObject> stopcarButton;
    /// The stop-car button's image, switched as a component.
    Ref<Image> stopcarbuttonimage;
    /// A path display: shown when the bus leaves the car, it is hidden and the last halted car
    /// drives on.
    Ref<GameObject> parkingpath;
    /// The car whose wheel spinner this behaviour switches; set to its own object whenever
    /// the bus halts it.
    Ref<GameObject> car;

    /// The bus's door halts the car.
    void on_trigger_enter(Collider& other) override;
    /// The bus's door leaving lets it drive on.
    void on_trigger_exit(Collider& other) override;

    /// Stops and starts the wheel spinner of `car`.
    void WheelRotationFalse();
    void WheelRotationTrue();
    /// The stop-car button: the last halted car held with its parking path shown, the driver
    /// out on foot.
    void StopCarClicked();

    /// The bus's door is inside the car's trigger volume now.
    bool bus_alongside() const { return bus_inside_ > 0; }
    /// The car is being kept where it is by the bus: alongside it, or held by the stop-car
    /// button (its parking path shown).
    bool held_by_bus() const;

private:
    int bus_inside_ = 0;
};

/// The path mover on `object`, or nullptr.
PathMover* path_mover_of(GameObject* object);

}  // namespace kerb
