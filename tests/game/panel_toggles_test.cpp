// The panel toggles: a button and an object switched off by a preference flag, and the dialog
// counter shared by every handler of the run.

#include <gtest/gtest.h>

#include "game/shell/panel_toggles.hpp"
#include "shell_fixture.hpp"

namespace kerb::test {
namespace {

// A button and an offer, both watching the flag "NoAds".
class PrefTogglesTest : public ShellTest {
protected:
    // Both pointers belong to the scene opened last; open_toggles() sets them anew, and those of
    // an earlier scene must not be used after it.
    Button* button = nullptr;
    GameObject* dialog = nullptr;
    void open_toggles() {
        open([&](Engine& engine) {
            GameObject& b = make(engine, "RemoveAds");
            button = &b.add_component<Button>();
            b.add_component<OnEnableDisableButton>().prefVariable = "NoAds";
            dialog = &make(engine, "Offer");
            dialog->add_component<OnEnableDisableDialogues>().prefVariable = "NoAds";
        });
    }
};

// The flag has to be the integer 1. Being present is not enough, and neither is another number or
// the text "1".
TEST_F(PrefTogglesTest, OnlyAFlagOfOneSwitchesTheButtonAndTheObjectOff) {
    struct Case {
        const char* what;
        std::function<void(Prefs&)> store;
        bool off;
    };
    for (const Case& c : {Case{"absent", [](Prefs&) {}, false}, Case{"two", [](Prefs& p) { p.set_int("NoAds", 2); }, false},
                          Case{"a string", [](Prefs& p) { p.set_string("NoAds", "1"); }, false},
                          Case{"one", [](Prefs& p) { p.set_int("NoAds", 1); }, true}}) {
        SCOPED_TRACE(c.what);
        // Clears the flag of the case before; otherwise "absent" would hold only for the first
        // case, and a stored value could leak into the next.
        e.prefs().delete_all();
        c.store(e.prefs());
        // A new scene for each case, as a button or object once switched off does not come back by
        // itself.
        open_toggles();
        frames(1);
        EXPECT_EQ(button->interactable, !c.off);
        EXPECT_EQ(dialog->active_self(), !c.off);
    }
}

TEST_F(PrefTogglesTest, AButtonSwitchedOffStaysOffWhenTheFlagGoesAgain) {
    open_toggles();
    EXPECT_TRUE(button->interactable);
    e.prefs().set_int("NoAds", 1);
    // The flag is watched while the scene runs: one frame after it is set, both are off.
    frames(1);
    EXPECT_FALSE(button->interactable);
    EXPECT_FALSE(dialog->active_self());
    // Taking the flag back only stops further switching off; nothing switches the two on again,
    // however many frames follow.
    e.prefs().set_int("NoAds", 0);
    frames(3);
    EXPECT_FALSE(button->interactable);
    EXPECT_FALSE(dialog->active_self());
}

// Counts the actions the handlers raise.
class EventCounter : public Behaviour {
public:
    int enabled = 0, disabled = 0;
    void Enabled() { ++enabled; }
    void Disabled() { ++disabled; }
};

class DialogCounterTest : public ShellTest {
protected:
    DialogCounterTest() {
        // The actions below name their target by type and method, so the type and both methods are
        // registered under exactly those strings before a scene uses them.
        e.registry().add<EventCounter, Behaviour>("EventCounter").op("Enabled", &EventCounter::Enabled).op("Disabled", &EventCounter::Disabled);
    }
    struct Handlers {
        std::vector<GameObject*> objects;
        GameObject* dialog = nullptr;
        EventCounter* events = nullptr;
    } h;

    // `count` handlers, inactive, all with period `period` and one dialog.
    void open_handlers(int count, int period) {
        open([&, count, period](Engine& engine) {
            // Drops the pointers into the scene before, which would otherwise stay in the list
            // ahead of the new handlers.
            h = {};
            GameObject& ev = make(engine, "Events");
            h.events = &ev.add_component<EventCounter>();
            h.dialog = &make(engine, "Dialog", nullptr, false);
            for (int i = 0; i < count; ++i) {
                // Created inactive, so building the scene counts no enabling; the count moves only
                // when a test switches a handler on.
                GameObject& o = make(engine, "Handler" + std::to_string(i), nullptr, false);
                auto& handler = o.add_component<OnEnableDisableEventHandler>();
                handler.counter = period;
                handler.dialogue = ref(h.dialog);
                handler.onEnableEvent = {Action{ref(&ev), "EventCounter", "Enabled", {}}};
                handler.onDisableEvent = {Action{ref(&ev), "EventCounter", "Disabled", {}}};
                h.objects.push_back(&o);
            }
        });
    }
    // Enables handler `i`; returns whether that enabling showed the dialog; hides both again.
    bool enable(std::size_t i) {
        // The handler does not hide the dialog, so one left from an earlier enabling would be
        // taken for a new showing.
        h.dialog->set_active(false);
        h.objects[i]->set_active(true);
        // Read before the handler goes off again, so the result belongs to the enabling alone.
        const bool shown = h.dialog->active_self();
        h.objects[i]->set_active(false);
        return shown;
    }
};

TEST_F(DialogCounterTest, EveryThirdEnablingOfAnyHandlerShowsTheDialogAcrossScenes) {
    open_handlers(2, 3);
    std::string seen;
    // The shared count runs from 1 to 6 over both handlers, and with a period of 3 the dialog
    // shows at 3 and 6.
    for (std::size_t i : {0, 1, 1, 0, 1, 0}) seen += enable(i) ? 'D' : '.';
    EXPECT_EQ(seen, "..D..D");
    EXPECT_EQ(h.events->enabled, 6);
    EXPECT_EQ(h.events->disabled, 6);
    // The count lives for the run: a new scene's handlers go on from 6.
    open_handlers(1, 3);
    seen.clear();
    // These four enablings are counts 7 to 10, of which only 9 is a multiple of 3. A count begun
    // anew would show the dialog at the third as well, so the total below settles it.
    for (int k = 0; k < 4; ++k) seen += enable(0) ? 'D' : '.';
    EXPECT_EQ(seen, "..D.");
    EXPECT_EQ(OnEnableDisableEventHandler::dialogue_show_counter(e), 10);
}

TEST_F(DialogCounterTest, EachHandlerTestsTheSharedCountWithItsOwnPeriod) {
    open_handlers(2, 2);
    h.objects[1]->get_component<OnEnableDisableEventHandler>()->counter = 3;
    std::string seen;
    // Separate counts would give "..D.D." instead: the second enabling of handler 0 and the third
    // of handler 1.
    for (std::size_t i : {0, 1, 0, 1, 1, 0}) seen += enable(i) ? 'D' : '.';
    // Counts 1..6: handler 0 at 1, 3, 6 (6 is even), handler 1 at 2, 4, 5 (none a multiple of 3).
    EXPECT_EQ(seen, ".....D");
}

TEST_F(DialogCounterTest, PeriodsOfZeroOneAndMinusTwo) {
    struct Case {
        int period;
        const char* seen;
    };
    // Zero turns the dialog off without dividing by it, 1 shows it each time, and -2 acts like 2,
    // since an even count leaves no remainder for either sign.
    for (const Case c : {Case{0, "......"}, Case{1, "DDDDDD"}, Case{-2, ".D.D.D"}}) {
        SCOPED_TRACE(c.period);
        // The accessor hands out the count itself, so it can be set back here; every case then
        // runs over the counts 1 to 6.
        OnEnableDisableEventHandler::dialogue_show_counter(e) = 0;
        open_handlers(1, c.period);
        std::string seen;
        for (int k = 0; k < 6; ++k) seen += enable(0) ? 'D' : '.';
        EXPECT_EQ(seen, c.seen);
        // The scene's actions are raised whatever the period.
        EXPECT_EQ(h.events->enabled, 6);
        EXPECT_EQ(h.events->disabled, 6);
    }
}

TEST_F(DialogCounterTest, TheDialogIsNeverHiddenByTheHandler) {
    // With a period of 1 a single enabling is enough to show the dialog.
    open_handlers(1, 1);
    h.objects[0]->set_active(true);
    EXPECT_TRUE(h.dialog->active_self());
    h.objects[0]->set_active(false);
    EXPECT_TRUE(h.dialog->active_self());
}

}  // namespace
}  // namespace kerb::test
