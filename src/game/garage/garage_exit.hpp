#pragma once
// Where the garage of the scene "BusSelection" leads: its Next and Back show one of these
// panels, which loads the scene that comes next as soon as it is shown.

#include <string>

#include "engine/component.hpp"

namespace kerb {

class GarageExit : public Behaviour {
public:
    /// Scene loaded when shown (default "MainMenu").
    std::string sceneName = "MainMenu";
    /// When set, the level named by this int preference is loaded instead ("Level" and the
    /// number); a number outside the game's levels goes back to `sceneName`.
    std::string levelKey;

    void on_enable() override;
};

}  // namespace kerb
