#pragma once
// The name and the rating bars of the bus on display in the garage.

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class CarSelectionScript;

/// Rating at which a bar is full.
inline constexpr float kFullRating = 10.0f;

class CarInfoPanel : public Behaviour {
public:
    /// The garage whose bus on display is described.
    Ref<CarSelectionScript> garage;
    /// The bus's name, from `names` in bus order.
    Ref<Text> title;
    std::vector<std::string> names;
    /// Filled images for speed, acceleration, brakes and grip, in that order; each shows its
    /// rating out of 10 from the bus's CarInfo (empty when the bus has none).
    std::vector<Ref<Image>> bars;

    void update() override;
};

}  // namespace kerb
