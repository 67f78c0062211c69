#pragma once
// The wait of the valet's two bays: the bus's door entering starts it and shows the parking
// progress image; any collider leaving ends it and empties the image.

#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Collider;

/// A collider tagged "sitcar" entering: `progress` enabled, `inside` set.
void begin_bay_wait(const Collider& other, const Ref<Image>& progress, bool& inside);
/// Any collider leaving: `inside` cleared, `progress` emptied and disabled.
void end_bay_wait(const Ref<Image>& progress, bool& inside);

}  // namespace kerb
