/*
 * Registers the dialog's four button operations under the strings that its make_button calls pass,
 * so a renamed operation must change in both places.
 */
#include "packages/consent/consent_types.hpp"

#include "engine/registry.hpp"
#include "packages/consent/consent_dialog.hpp"

namespace kerb {

void register_consent_types(TypeRegistry& r) {
    r.add<ConsentDialog, Behaviour>("ConsentDialog")
        .op("AcceptButton", &ConsentDialog::AcceptButton)
        .op("CloseButton", &ConsentDialog::CloseButton)
        .op("SwitchClicked", &ConsentDialog::SwitchClicked)
        .op("LinkClicked", &ConsentDialog::LinkClicked);
}

}  // namespace kerb
