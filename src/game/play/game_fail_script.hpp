#pragma once
// The level-failed dialog's own buttons.

#include "engine/component.hpp"

namespace kerb {

class GameFailScript : public Behaviour {
public:
    void RestartButtonClicked();
    void HomeButtonClicked();
};

}  // namespace kerb
