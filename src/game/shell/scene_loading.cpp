#include "game/shell/scene_loading.hpp"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "packages/tween/tweener.hpp"

namespace kerb {

namespace {
// A background load's progress once the scene is built and waits only to be put in place
// (0.9, give or take the rounding of the engine's steps towards it).
constexpr float kLoadedProgress = 0.9f - 1e-4f;
}  // namespace

int loading_bar_value(float progress) { return static_cast<int>(std::trunc(progress * 112.0f)); }

std::string loading_percentage_text(float value, bool blank_before_percent) {
    // fmt's shortest form writes a whole float without a decimal point, as the label wants.
    return fmt::format(" {}{}%", value, blank_before_percent ? " " : "");
}

Task load_scene_with_bar(Engine& engine, std::string scene, Ref<Slider> bar, Ref<Text> label, Ref<GameObject> overlay) {
    const std::shared_ptr<AsyncLoad> load = engine.load_scene_async(scene);
    // The engine would put the scene in place in the frame after it reaches 0.9, before this
    // sequence sees that progress: held back until then, the last frame of the bar shows it full.
    load->allow_scene_activation = false;
    while (!load->is_done()) {
        if (Slider* s = bar.get()) {
            s->set_value(static_cast<float>(loading_bar_value(load->progress())));
            if (Text* t = label.get()) t->text = loading_percentage_text(s->value(), false);
        }
        if (load->progress() >= kLoadedProgress) load->allow_scene_activation = true;
        co_await next_frame();
    }
    // Left up, the overlay would take every press: the player could neither pick again nor go back.
    if (load->failed())
        if (GameObject* o = overlay.get()) o->set_active(false);
}

Task wait_for_loading(Behaviour& owner, PanelSwitch parts, Ref<GameObject> target) {
    if (Slider* s = parts.loadingbar.get()) {
        if (parts.resetBar) s->set_value(0.0f);
        tween_slider_to_max(*s, parts.timeToLoad, owner);
    }
    co_await wait_seconds(parts.timeToLoad);
    if (Text* t = parts.loadingPercentageText.get())
        if (Slider* s = parts.loadingbar.get()) t->text = loading_percentage_text(s->value(), true);
    GameObject* next = target.get();
    if (!next) {
        // The scene is at fault, not the player: hiding this screen with nothing in its place
        // would leave a blank one.
        const TypeInfo* type = owner.engine().registry().find_for(owner);
        owner.engine().log().write(fmt::format("{}: the panel to switch to is missing; {} stays", type ? type->name : "panel switch", parts.screen));
        if (GameObject* o = parts.loading.get()) o->set_active(false);
        co_return;
    }
    next->set_active(true);
    // Hiding the owner's panel stops this sequence from resuming, not this step: the overlay
    // still goes.
    owner.object().set_active(false);
    if (GameObject* o = parts.loading.get()) o->set_active(false);
}

}  // namespace kerb
