#pragma once
// Chooses which of a scene's vehicles is driven.

#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class VehicleController;
class FollowCamera;
class InputComponent;

/// Holds the scene's vehicles; exactly one is driven at a time.
class VehicleManager : public Behaviour {
public:
    /// The vehicles, by slot.
    std::vector<Ref<VehicleController>> vehicles;
    /// The follow camera pointed at the driven vehicle (the scene's one when unset).
    Ref<FollowCamera> camera;
    /// The input component that drives it (the scene's one when unset).
    Ref<InputComponent> input;
    /// Slot selected when the scene starts; -1 selects none (default 0).
    int start_vehicle = 0;

    /// Selects `start_vehicle`. Games override it with their own choice.
    void start() override;

    /// Drives the vehicle in `index`: every other vehicle is disabled and hidden, the chosen
    /// one shown and given control, the input component pointed at it and enabled, the
    /// follow camera pointed at its object. An index without a vehicle is ignored.
    void select_vehicle(int index);
    /// Disables and hides every vehicle; none is driven.
    void disable_all();
    /// The driven vehicle, or nullptr.
    VehicleController* selected() const;
    /// Its slot, or -1.
    int selected_index() const { return selected_; }

protected:
    FollowCamera* find_camera();
    InputComponent* find_input();

private:
    int selected_ = -1;
};

}  // namespace kerb
