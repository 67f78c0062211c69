/*
 * Each frame, copies the name and ratings of the bus on display into the panel's widgets. The
 * index comes from the engine-wide statics, not from the garage itself, so it is checked against
 * that garage's own list first.
 */
#include "game/garage/car_info_panel.hpp"

#include <array>

#include "engine/engine.hpp"
#include "game/garage/car_info.hpp"
#include "game/garage/car_selection_script.hpp"

namespace kerb {

void CarInfoPanel::update() {
    const CarSelectionScript* shown = garage.get();
    if (!shown) return;
    const int i = CarSelectionScript::vehicle_index(engine());
    if (i < 0 || i >= static_cast<int>(shown->Cars.size())) return;
    const auto at = static_cast<std::size_t>(i);
    if (Text* t = title.get()) t->text = at < names.size() ? names[at] : std::string();
    const GameObject* bus = shown->Cars[at].get();
    const CarInfo* info = bus ? bus->get_component<CarInfo>() : nullptr;
    const std::array<float, 4> ratings = info ? std::array<float, 4>{info->speed, info->acceleration, info->brakes, info->grip}
                                              : std::array<float, 4>{};
    // The shorter of the two lists sets the count; a rating of 7 fills its bar to 0.7.
    for (std::size_t k = 0; k < bars.size() && k < ratings.size(); ++k)
        if (Image* bar = bars[k].get()) bar->set_fill_amount(ratings[k] / kFullRating);
}

}  // namespace kerb
