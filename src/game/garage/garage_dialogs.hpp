#pragma once
// Opening and closing the garage's dialogs from their buttons.

#include "engine/component.hpp"

namespace kerb {

class GarageDialogs : public Behaviour {
public:
    /// Shows `dialog`; nothing for none.
    void ShowDialog(GameObject* dialog);
    /// Hides `dialog`; nothing for none.
    void HideDialog(GameObject* dialog);
};

}  // namespace kerb
