/*
 * Builds a form out of UI widgets and turns its button presses into integers in the preferences
 * store. A caller fills a ConsentForm and passes it to show, which creates the root object, sets
 * up switches_ and calls build. The buttons call back by type and operation name: switch presses
 * change only switches_, while the accept or close button writes the answers and ends in close.
 * switches_ runs parallel to the form's sections, so an index must mean the same section in both.
 * stored_consent and terms_accepted read the answers back without a dialog.
 */
#include "packages/consent/consent_dialog.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "packages/ui_kit/widgets.hpp"

namespace kerb {

namespace {

const Color kDim{0, 0, 0, 0.7f};
const Color kWindow{0.12f, 0.16f, 0.22f, 1};
const Color kAccept{0.16f, 0.6f, 0.3f, 1};
const Color kLink{0.2f, 0.3f, 0.45f, 1};
const Color kOn{0.16f, 0.6f, 0.3f, 1};
const Color kOff{0.4f, 0.4f, 0.45f, 1};
const Color kBody{0.85f, 0.88f, 0.92f, 1};
// Must match the name given in register_consent_types, because the buttons name their target by
// this string.
constexpr const char* kType = "ConsentDialog";

// An id of "ads" gives "GDPR_ads". The id "Terms" would give the same key as kTermsKey, so no
// section may use it.
std::string section_key(std::string_view id) { return std::string(kSectionKeyPrefix) + std::string(id); }

}  // namespace

ConsentForm ConsentForm::terms_of_service(std::string terms_link, std::string privacy_policy_link) {
    ConsentForm f;
    f.kind_ = Kind::terms_of_service;
    f.terms_link_ = std::move(terms_link);
    f.privacy_policy_link_ = std::move(privacy_policy_link);
    return f;
}

// Relies on kind_ defaulting to Kind::consent.
ConsentForm ConsentForm::consent() { return ConsentForm{}; }

ConsentForm& ConsentForm::add_section(ConsentSection section) {
    sections_.push_back(std::move(section));
    return *this;
}

// Appends to the links already there, so repeated calls add up in call order.
ConsentForm& ConsentForm::add_privacy_policy_links(std::vector<PrivacyPolicyLink> links) {
    for (auto& l : links) links_.push_back(std::move(l));
    return *this;
}

ConsentDialog& ConsentDialog::show(Engine& engine, ConsentForm form, std::function<void()> on_close) {
    // Read before the form is moved from below.
    const bool terms = form.kind() == ConsentForm::Kind::terms_of_service;
    GameObject& root = engine.create_object(terms ? "TermsOfServiceDialog" : "ConsentDialog");
    root.add_component<Canvas>().sort_order = 900;
    ConsentDialog& d = root.add_component<ConsentDialog>();
    d.form_ = std::move(form);
    d.on_close_ = std::move(on_close);
    // Has to run before build, which draws each switch from switches_ by index.
    for (const ConsentSection& s : d.form_.sections()) d.switches_.push_back(s.initially_on);
    d.build();
    return d;
}

bool ConsentDialog::switch_on(std::string_view section) const {
    const auto& sections = form_.sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].id == section) return switches_[i];
    return false;
}

void ConsentDialog::AcceptButton() {
    // Each closing button works only for its own kind of form, and a press after closing does
    // nothing.
    if (closed_ || form_.kind() != ConsentForm::Kind::terms_of_service) return;
    engine().prefs().set_int(kTermsKey, kTermsAcceptedValue);
    close();
}

void ConsentDialog::CloseButton() {
    if (closed_ || form_.kind() != ConsentForm::Kind::consent) return;
    const auto& sections = form_.sections();
    // A refusal is stored as 1 and not 0, so it stays distinct from a section that was never
    // answered.
    for (std::size_t i = 0; i < sections.size(); ++i)
        engine().prefs().set_int(section_key(sections[i].id), static_cast<int>(switches_[i] ? ConsentState::yes : ConsentState::no));
    close();
}

// Changes the state in memory and on screen only; the store is not touched until CloseButton runs.
void ConsentDialog::SwitchClicked(std::string id) {
    if (closed_) return;
    const auto& sections = form_.sections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].id != id) continue;
        switches_[i] = !switches_[i];
        show_switch(i);
    }
}

void ConsentDialog::LinkClicked(std::string url) {
    if (!closed_ && !url.empty()) engine().host().open_url(url);
}

void ConsentDialog::close() {
    // Set first, so the button operations already ignore presses while the rest of the closing
    // runs.
    closed_ = true;
    // The answers are in the store before anyone hears of the close.
    engine().prefs().save();
    engine().destroy(object());
    // Moving the callback into a local keeps it alive while it runs, whatever it does to the
    // dialog; an empty one is skipped.
    if (auto f = std::move(on_close_)) f();
}

// Finds the widgets by the names build gave them, so a rename there must be repeated here. A
// missing window, row or switch ends the update quietly, but a switch that is found must have an
// Image.
void ConsentDialog::show_switch(std::size_t index) {
    GameObject* window = object().child("Window");
    GameObject* row = window ? window->child("Section_" + form_.sections()[index].id) : nullptr;
    GameObject* sw = row ? row->child("Switch") : nullptr;
    if (!sw) return;
    sw->get_component<Image>()->color = switches_[index] ? kOn : kOff;
    if (GameObject* t = sw->child("Text")) t->get_component<Text>()->text = switches_[index] ? "On" : "Off";
}

void ConsentDialog::build() {
    Engine& e = engine();
    GameObject& root = object();
    make_panel(e, root, "Dim", WidgetPlace::fill(), kDim);  // takes every press meant for the screen below
    const bool terms = form_.kind() == ConsentForm::Kind::terms_of_service;
    // The consent dialog grows with its sections and its two columns of links.
    const float link_rows = static_cast<float>((form_.links().size() + 1) / 2);
    // The terms repeat the layout steps below: 90 for the title, 160 a section, 46 for the links
    // heading, 44 a link row, 130 for the bottom. Two sections and three links (two rows) give 90
    // + 320 + 46 + 88 + 130 = 674; with five links it is 718, which the next line caps at 700.
    const float consent_height = 90 + 160 * static_cast<float>(form_.sections().size()) + 46 + 44 * link_rows + 130;
    const Vec2 size = terms ? Vec2{820, 500} : Vec2{980, std::min(consent_height, 700.0f)};
    GameObject& w = make_panel(e, root, "Window", WidgetPlace::at({0.5f, 0.5f}, size), kWindow, "rounded");
    // Places a centred box whose top edge lies y units below the window's top; y is negated
    // because up is positive.
    auto top = [&](float y, Vec2 box) { return WidgetPlace::at({0.5f, 1}, box, {0, -y}, {0.5f, 1}); };

    if (terms) {
        make_label(e, w, "Title", top(30, {760, 56}), "Terms of Service", 40);
        make_label(e, w, "Body", top(100, {740, 170}),
                   "Welcome aboard! Before you drive, please read our Terms of Service and Privacy Policy. "
                   "Kerbside is free to play and shows ads; by tapping Accept you agree to both.",
                   24, kBody);
        // Both link buttons get the same centred place and are then shifted 180 to either side; at
        // 340 wide that leaves a gap of 20 between them.
        make_button(e, w, "TermsLink", top(290, {340, 56}), "Terms of Service", kLink, root, kType, "LinkClicked",
                    Value(form_.terms_link()))
            .get_component<UIRect>()->anchored_position.x = -180;
        make_button(e, w, "PrivacyLink", top(290, {340, 56}), "Privacy Policy", kLink, root, kType, "LinkClicked",
                    Value(form_.privacy_policy_link()))
            .get_component<UIRect>()->anchored_position.x = 180;
        make_button(e, w, "AcceptButton", top(390, {300, 70}), "Accept", kAccept, root, kType, "AcceptButton");
        return;
    }

    make_label(e, w, "Title", top(24, {900, 56}), "Privacy Settings", 40);
    float y = 90;
    const auto& sections = form_.sections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ConsentSection& s = sections[i];
        GameObject& row = make_widget(e, w, "Section_" + s.id, top(y, {900, 150}));
        make_label(e, row, "Title", WidgetPlace::at({0, 1}, {700, 44}, {0, 0}, {0, 1}), s.title, 30, {1, 1, 1, 1},
                   TextAlign::middle_left);
        make_label(e, row, "Description", WidgetPlace::at({0, 1}, {720, 100}, {0, -46}, {0, 1}), s.description, 20, kBody,
                   TextAlign::upper_left);
        make_button(e, row, "Switch", WidgetPlace::at({1, 1}, {130, 56}, {0, 0}, {1, 1}), "", kOn, root, kType, "SwitchClicked",
                    Value(s.id));
        // The button was made with the on colour and no caption, so this call gives it the
        // section's real state. It needs the row and the switch to exist already.
        show_switch(i);
        y += 160;
    }
    make_label(e, w, "LinksTitle", top(y, {900, 40}), "Privacy policies of our partners", 24, {1, 1, 1, 1}, TextAlign::middle_left);
    y += 46;
    GameObject& links = make_widget(e, w, "Links", top(y, {900, 130}));
    const auto& list = form_.links();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Two columns, top to bottom.
        const float x = (i % 2 == 0) ? 0 : 460;
        // Integer division pairs the entries: 2 and 3 both get row 1, 44 below the first, with 2
        // on the left and 3 on the right.
        const float ly = -static_cast<float>(i / 2) * 44;
        make_button(e, links, "Link" + std::to_string(i), WidgetPlace::at({0, 1}, {440, 38}, {x, ly}, {0, 1}), list[i].name, kLink,
                    root, kType, "LinkClicked", Value(list[i].url));
    }
    make_button(e, w, "CloseButton", WidgetPlace::at({0.5f, 0}, {260, 64}, {0, 26}, {0.5f, 0}), "Close", kAccept, root, kType,
                "CloseButton");
}

// The Ref is tested before closed() is called, since closing also destroys the dialog's object.
WaitAwaiter wait_until_closed(Ref<ConsentDialog> dialog) {
    return wait_until([dialog] { return !dialog || dialog->closed(); });
}

ConsentState stored_consent(const Prefs& prefs, std::string_view section) {
    const int v = prefs.get_int(section_key(section), 0);
    return v == 1 ? ConsentState::no : v == 2 ? ConsentState::yes : ConsentState::unknown;
}

bool terms_accepted(const Prefs& prefs) { return prefs.get_int(kTermsKey, 0) == kTermsAcceptedValue; }

}  // namespace kerb
