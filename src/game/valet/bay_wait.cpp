/*
 * Switches a bay's caller-owned flag and progress image at the start and end of a wait; the fill
 * itself is advanced by each bay's `update`.
 */
#include "game/valet/bay_wait.hpp"

#include "engine/collider.hpp"
#include "engine/object.hpp"

namespace kerb {

void begin_bay_wait(const Collider& other, const Ref<Image>& progress, bool& inside) {
    if (!other.object().compare_tag("sitcar")) return;
    if (Image* image = progress.get()) image->set_enabled(true);
    inside = true;
}

// The fill is emptied here and not on entry, so the next wait starts from 0.
void end_bay_wait(const Ref<Image>& progress, bool& inside) {
    inside = false;
    if (Image* image = progress.get()) {
        image->set_fill_amount(0.0f);
        image->set_enabled(false);
    }
}

}  // namespace kerb
