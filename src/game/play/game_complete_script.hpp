#pragma once
// The level-complete dialog's own buttons.

#include "engine/component.hpp"

namespace kerb {

class GameCompleteScript : public Behaviour {
public:
    /// Counts on with "CurrentLevel" and loads that level at once (the menu after the last).
    void NextButtonClicked();
    void HomeButtonClicked();
};

}  // namespace kerb
