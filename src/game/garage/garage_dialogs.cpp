/*
 * Switches a dialog's game object on or off, and does nothing when given a null pointer.
 */
#include "game/garage/garage_dialogs.hpp"

#include "engine/object.hpp"

namespace kerb {

void GarageDialogs::ShowDialog(GameObject* dialog) {
    if (dialog) dialog->set_active(true);
}

void GarageDialogs::HideDialog(GameObject* dialog) {
    if (dialog) dialog->set_active(false);
}

}  // namespace kerb
