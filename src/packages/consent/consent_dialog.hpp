#pragma once
// The consent dialogs: the terms-of-service dialog (terms and privacy-policy links, accept) and
// the consent dialog (sections with a switch each, a list of privacy-policy links, close),
// drawn on the UI canvas of the scene they are shown in. They keep their answers in the
// preferences store:
//   "GDPR_Terms"       int, 2 once the terms were accepted (0 before)
//   "GDPR_" + section  int, per consent section: 0 unknown, 1 no, 2 yes; written when the
//                      consent dialog closes, 2 for a switch left on and 1 for one left off
// A dialog whose scene goes away before it closed counts as closed and writes nothing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class Engine;
class Prefs;
class Text;
class Image;

/// A stored consent answer.
enum class ConsentState { unknown = 0, no = 1, yes = 2 };

/// One section of the consent dialog: a switch with its title and description.
struct ConsentSection {
    std::string id;
    std::string title;
    std::string description;
    /// The switch's state when the dialog opens (default on).
    bool initially_on = true;
};

/// A privacy policy listed in the consent dialog.
struct PrivacyPolicyLink {
    std::string name;
    std::string url;
};

/// What a dialog holds: built first, then shown with `ConsentDialog::show`.
class ConsentForm {
public:
    enum class Kind { terms_of_service, consent };
    /// The terms-of-service dialog with its two links.
    static ConsentForm terms_of_service(std::string terms_link, std::string privacy_policy_link);
    /// An empty consent dialog.
    static ConsentForm consent();
    ConsentForm& add_section(ConsentSection section);
    ConsentForm& add_privacy_policy_links(std::vector<PrivacyPolicyLink> links);

    Kind kind() const { return kind_; }
    const std::string& terms_link() const { return terms_link_; }
    const std::string& privacy_policy_link() const { return privacy_policy_link_; }
    const std::vector<ConsentSection>& sections() const { return sections_; }
    const std::vector<PrivacyPolicyLink>& links() const { return links_; }

private:
    Kind kind_ = Kind::consent;
    std::string terms_link_, privacy_policy_link_;
    std::vector<ConsentSection> sections_;
    std::vector<PrivacyPolicyLink> links_;
};

/// A dialog on screen: the behaviour on the dialog's root object ("TermsOfServiceDialog" or
/// "ConsentDialog"), whose buttons call its operations.
class ConsentDialog : public Behaviour {
public:
    /// Shows `form` on top of the active scene; `on_close` runs (on the main thread) once the
    /// dialog has closed and stored its answers.
    static ConsentDialog& show(Engine& engine, ConsentForm form, std::function<void()> on_close = {});

    bool closed() const { return closed_; }
    /// The switch of a section now; false for a section the dialog does not hold.
    bool switch_on(std::string_view section) const;
    const ConsentForm& form() const { return form_; }

    // The buttons.
    /// Terms dialog: accepts the terms ("GDPR_Terms" = 2) and closes.
    void AcceptButton();
    /// Consent dialog: stores each section's switch and closes.
    void CloseButton();
    /// Flips the switch of the section `id`.
    void SwitchClicked(std::string id);
    /// Opens a link's address in the platform's browser.
    void LinkClicked(std::string url);

private:
    void build();
    void close();
    void show_switch(std::size_t index);

    ConsentForm form_;
    std::function<void()> on_close_;
    std::vector<bool> switches_;
    bool closed_ = false;
};

/// Resumes a sequence once `dialog` has closed (or is gone).
WaitAwaiter wait_until_closed(Ref<ConsentDialog> dialog);

/// The stored answer of a consent section ("GDPR_" + id): unknown when absent or not 1 or 2.
ConsentState stored_consent(const Prefs& prefs, std::string_view section);
/// Whether the terms of service were accepted ("GDPR_Terms" is 2).
bool terms_accepted(const Prefs& prefs);

/// The keys the dialogs store under.
inline constexpr std::string_view kTermsKey = "GDPR_Terms";
inline constexpr std::string_view kSectionKeyPrefix = "GDPR_";
inline constexpr int kTermsAcceptedValue = 2;

}  // namespace kerb
