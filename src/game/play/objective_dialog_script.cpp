#include "game/play/objective_dialog_script.hpp"

#include "engine/engine.hpp"
#include "game/button_click.hpp"
#include "game/play/control_options.hpp"
#include "game/play/gameplay_script.hpp"

namespace kerb {

void ObjectiveDialogScript::ShowObjectiveDialog() { set_shown(ObjectiveDialog, true); }
void ObjectiveDialogScript::HideObjectiveDialog() { set_shown(ObjectiveDialog, false); }

void ObjectiveDialogScript::OkButtonClicked() {
    engine().clock().set_time_scale(1.0);
    play_button_click(engine());
    // Every level scene carries a controller; without one the dialog still lets the world run.
    if (auto* level = engine().find_object_of_type<GameplayScript>()) {
        level->ShowGameButtons();
        level->isGameStarted = true;
    }
    HideObjectiveDialog();
}

}  // namespace kerb
