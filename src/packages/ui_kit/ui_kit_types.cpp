/*
 * Registers FocusRing with Behaviour as its base and binds its key lists, preferred names and
 * frame look to string names through member pointers. A further field needs its own entry in this
 * chain.
 */
#include "packages/ui_kit/ui_kit_types.hpp"

#include "engine/registry.hpp"
#include "packages/ui_kit/focus_ring.hpp"

namespace kerb {

void register_ui_kit_types(TypeRegistry& r) {
    r.add<FocusRing, Behaviour>("FocusRing")
        .field("upKeys", &FocusRing::upKeys)
        .field("downKeys", &FocusRing::downKeys)
        .field("leftKeys", &FocusRing::leftKeys)
        .field("rightKeys", &FocusRing::rightKeys)
        .field("preferred", &FocusRing::preferred)
        .field("margin", &FocusRing::margin)
        .field("thickness", &FocusRing::thickness)
        .field("color", &FocusRing::color);
}

}  // namespace kerb
