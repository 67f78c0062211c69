#pragma once
// Generic behaviours that scenes put on buttons and dialogs: a button switched off by a
// preference flag, an object hidden by one, and a dialog shown on every N-th enabling counted
// over all handlers of the run.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/value.hpp"

namespace kerb {

class Engine;

/// Makes the button on its object non-interactable once the int preference `prefVariable`
/// reads 1; nothing turns it back while the scene lasts.
class OnEnableDisableButton : public Behaviour {
public:
    /// Key of an int preference (scene data).
    std::string prefVariable;

    void update() override;
};

/// Hides its own object once the int preference `prefVariable` reads 1.
class OnEnableDisableDialogues : public Behaviour {
public:
    /// Key of an int preference (scene data).
    std::string prefVariable;

    void update() override;
};

/// Counts every enabling of every handler of the run; shows `dialogue` when the count is a
/// whole multiple of `counter`, and raises the scene's enable and disable actions.
class OnEnableDisableEventHandler : public Behaviour {
public:
    struct Statics {
        /// Enablings of all handlers together since the program started (not stored).
        int dialogueShowCounter = 0;
    };
    static int& dialogue_show_counter(Engine& engine);

    /// Scene data; nothing reads it.
    bool haveDialogue = false;
    /// The period of the dialog: every `counter`-th enabling (0 never; a negative one counts
    /// as its absolute value).
    int counter = 0;
    Ref<GameObject> dialogue;
    ActionList onEnableEvent;
    ActionList onDisableEvent;

    void on_enable() override;
    void on_disable() override;

    /// Takes an event name and does nothing: scene actions may call it.
    void RegisterDesignEvent(std::string eventString);
};

}  // namespace kerb
