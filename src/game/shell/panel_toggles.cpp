/*
 * Lets scene data drive buttons and dialogs: two behaviours poll a preference every frame, so a
 * flag set while the screen is open takes effect, and a third counts enablings in engine-wide
 * state.
 */
#include "game/shell/panel_toggles.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"

namespace kerb {

void OnEnableDisableButton::update() {
    if (engine().prefs().get_int(prefVariable) != 1) return;
    if (auto* button = object().get_component<Button>()) button->interactable = false;
}

void OnEnableDisableDialogues::update() {
    if (engine().prefs().get_int(prefVariable) == 1) object().set_active(false);
}

int& OnEnableDisableEventHandler::dialogue_show_counter(Engine& engine) { return engine.statics<Statics>().dialogueShowCounter; }

void OnEnableDisableEventHandler::on_enable() {
    int& count = dialogue_show_counter(engine());
    ++count;
    // Zero is ruled out first because a remainder by zero is undefined. With a counter of 3, the
    // shared counts 3, 6 and 9 show the dialog.
    if (counter != 0 && count % counter == 0) set_shown(dialogue, true);
    engine().run_actions(onEnableEvent);
}

void OnEnableDisableEventHandler::on_disable() { engine().run_actions(onDisableEvent); }

void OnEnableDisableEventHandler::RegisterDesignEvent(std::string) {}

}  // namespace kerb
