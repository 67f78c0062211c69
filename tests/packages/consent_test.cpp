// The consent dialogs: what each stores in the preferences store and when, the close callback,
// and a dialog whose scene went away.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "packages/consent/consent_dialog.hpp"
#include "packages/install.hpp"
#include "../support/frame.hpp"

using namespace kerb;

namespace {

using kerb::test::kFrame;

// Starts each test in an empty scene A, with B ready for the test that leaves it. closes counts
// the calls of the close callback.
struct Dialogs : ::testing::Test {
    Engine engine;
    int closes = 0;
    void SetUp() override {
        install_packages(engine);
        engine.register_scene("A", [](Engine&, Scene&, std::string&) { return true; });
        engine.register_scene("B", [](Engine&, Scene&, std::string&) { return true; });
        engine.set_build_scenes({"A", "B"});
        ASSERT_TRUE(engine.load_scene_now("A"));
    }
    // Shows a dialog with two switches. "Ads" starts as the caller asks; "Stats" starts on and is
    // left alone by the tests, to show that untouched sections are stored too.
    ConsentDialog& privacy(bool initially_on = true) {
        ConsentForm form = ConsentForm::consent();
        form.add_section({"Ads", "Ads Personalization", "About ads", initially_on});
        form.add_section({"Stats", "Statistics", "About statistics", true});
        form.add_privacy_policy_links({{"One", "https://one.example"}, {"Two", "https://two.example"}});
        return ConsentDialog::show(engine, std::move(form), [this] { ++closes; });
    }
    // Finds a button by its path from the top of the scene, so these tests also fix the names and
    // nesting of the dialog's objects.
    Button& button(const std::string& path) {
        GameObject* o = engine.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get_component<Button>();
    }
};

}  // namespace

TEST_F(Dialogs, AcceptingTheTermsStoresItAndClosesOnce) {
    // The check inside the callback runs at the moment of closing, which is how the order of
    // storing and calling back is tested.
    ConsentDialog& d = ConsentDialog::show(engine, ConsentForm::terms_of_service("https://t.example", "https://p.example"), [this] {
        ++closes;
        EXPECT_TRUE(terms_accepted(engine.prefs())) << "the answer is stored before the callback";
    });
    EXPECT_FALSE(terms_accepted(engine.prefs()));
    EXPECT_TRUE(button("TermsOfServiceDialog/Window/TermsLink").click());
    EXPECT_TRUE(button("TermsOfServiceDialog/Window/PrivacyLink").click());
    EXPECT_EQ(engine.host().opened_urls(), (std::vector<std::string>{"https://t.example", "https://p.example"}));
    EXPECT_EQ(closes, 0) << "the links leave the dialog up";
    d.CloseButton();  // not a button of this dialog
    EXPECT_FALSE(d.closed());
    EXPECT_TRUE(button("TermsOfServiceDialog/Window/AcceptButton").click());
    // A second press after the dialog has closed must not call back again. The dialog can still be
    // used here, as its object is gone only after the frame below.
    d.AcceptButton();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(d.closed());
    // 2 is the stored value for accepted.
    EXPECT_EQ(engine.prefs().get_int("GDPR_Terms"), 2);
    engine.frame(kFrame);
    EXPECT_EQ(engine.find("TermsOfServiceDialog"), nullptr);
}

TEST_F(Dialogs, ClosingTheConsentDialogStoresEverySwitch) {
    // A switch is stored as 2 when on and 1 when off, whatever it started as: on with one flip
    // gives 1, on with two flips gives 2.
    struct Case {
        const char* what;
        bool initially_on;
        int flips;
        int stored;
    };
    const Case cases[] = {
        {"left on", true, 0, 2},
        {"switched off", true, 1, 1},
        {"switched off and on again", true, 2, 2},
        {"starting off", false, 0, 1},
    };
    for (const Case& c : cases) {
        closes = 0;
        // Clears the answer of the case before, so the check that nothing is stored yet starts
        // from an empty store.
        engine.prefs().delete_all();
        ConsentDialog& d = privacy(c.initially_on);
        for (int i = 0; i < c.flips; ++i) EXPECT_TRUE(button("ConsentDialog/Window/Section_Ads/Switch").click()) << c.what;
        EXPECT_EQ(d.switch_on("Ads"), c.stored == 2) << c.what;
        EXPECT_EQ(engine.find("ConsentDialog/Window/Section_Ads/Switch/Text")->get_component<Text>()->text, c.stored == 2 ? "On" : "Off");
        EXPECT_FALSE(engine.prefs().has_key("GDPR_Ads")) << c.what << ": nothing is stored while the dialog is up";
        EXPECT_TRUE(button("ConsentDialog/Window/CloseButton").click()) << c.what;
        EXPECT_EQ(closes, 1) << c.what;
        EXPECT_EQ(engine.prefs().get_int("GDPR_Ads"), c.stored) << c.what;
        // This switch was never pressed, so closing stores the whole form and not just what
        // changed.
        EXPECT_EQ(engine.prefs().get_int("GDPR_Stats"), 2) << c.what;
        EXPECT_EQ(stored_consent(engine.prefs(), "Ads"), c.stored == 2 ? ConsentState::yes : ConsentState::no) << c.what;
        // Lets the closed dialog go away. The next case opens one with the same paths, and the
        // lookups must find the new one.
        engine.frame(kFrame);
    }
}

TEST_F(Dialogs, TheConsentDialogListsItsLinksInOrder) {
    privacy();
    // Pressed in reverse order, so the opened addresses show that each button has its own link.
    EXPECT_TRUE(button("ConsentDialog/Window/Links/Link1").click());
    EXPECT_TRUE(button("ConsentDialog/Window/Links/Link0").click());
    EXPECT_EQ(engine.host().opened_urls(), (std::vector<std::string>{"https://two.example", "https://one.example"}));
    EXPECT_EQ(engine.find("ConsentDialog/Window/Links/Link0/Text")->get_component<Text>()->text, "One");
}

TEST_F(Dialogs, ADialogWhoseSceneWentAwayCountsAsClosedAndStoresNothing) {
    // A Ref and not a plain reference, since the dialog is destroyed with its scene and the
    // coroutine below still asks about it.
    Ref<ConsentDialog> d = ref(&privacy());
    bool resumed = false;
    struct Waiter : Behaviour {
        Ref<ConsentDialog> dialog;
        bool* resumed = nullptr;
        // Reads its members when it runs, so dialog and resumed are set before the coroutine is
        // started.
        Task Wait() {
            co_await wait_until_closed(dialog);
            *resumed = true;
        }
    };
    GameObject& keeper = engine.create_object("Keeper");
    // The waiter has to outlive scene A; otherwise its coroutine would end with the scene and
    // never resume.
    engine.dont_destroy_on_load(keeper);
    auto& w = keeper.add_component<Waiter>();
    w.dialog = d;
    w.resumed = &resumed;
    w.start_coroutine(w.Wait());
    engine.frame(kFrame);
    // The dialog is still up, so the wait must not have ended yet.
    EXPECT_FALSE(resumed);
    engine.load_scene("B");
    engine.frame(kFrame);
    engine.frame(kFrame);
    EXPECT_TRUE(resumed);
    // The wait ends, but the player gave no answer: the callback is not called and nothing is
    // stored, although the switches were on.
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(engine.prefs().has_key("GDPR_Ads"));
}

TEST(StoredConsent, ReadsOnlyTheAnswersTheDialogWrites) {
    Engine engine;
    // Only 1 and 2 are answers. An absent key, 0, 3 and -1 all read as unknown, so a stray value
    // is not taken for consent or refusal.
    struct Case {
        std::optional<int> stored;
        ConsentState state;
    };
    const Case cases[] = {{std::nullopt, ConsentState::unknown}, {0, ConsentState::unknown}, {1, ConsentState::no},
                          {2, ConsentState::yes}, {3, ConsentState::unknown}, {-1, ConsentState::unknown}};
    for (const Case& c : cases) {
        engine.prefs().delete_all();
        if (c.stored) engine.prefs().set_int("GDPR_Ads", *c.stored);
        // -99 only labels the case with no stored value in a failure message.
        EXPECT_EQ(stored_consent(engine.prefs(), "Ads"), c.state) << (c.stored ? *c.stored : -99);
    }
    engine.prefs().set_string("GDPR_Ads", "2");
    EXPECT_EQ(stored_consent(engine.prefs(), "Ads"), ConsentState::unknown) << "a string is not the dialog's record";
    engine.prefs().set_int("GDPR_Terms", 1);
    // For the terms 1 does not count as accepted; only 2 does.
    EXPECT_FALSE(terms_accepted(engine.prefs()));
    engine.prefs().set_int("GDPR_Terms", 2);
    EXPECT_TRUE(terms_accepted(engine.prefs()));
}
