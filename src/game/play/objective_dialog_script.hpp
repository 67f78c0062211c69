#pragma once
// A second way to build the objective panel: a dialog whose OK starts the level.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class ObjectiveDialogScript : public Behaviour {
public:
    Ref<GameObject> ObjectiveDialog;

    void ShowObjectiveDialog();
    void HideObjectiveDialog();
    /// Runs the clock, clicks, shows the driving controls, starts the level, hides the dialog.
    void OkButtonClicked();
};

}  // namespace kerb
