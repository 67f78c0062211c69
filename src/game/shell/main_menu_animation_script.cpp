/*
 * Runs a four-picture loop on a repeating timer: each call hides all the pictures, shows the one
 * currentImg names and moves that number on for the next call.
 */
#include "game/shell/main_menu_animation_script.hpp"

#include "engine/engine.hpp"
#include "game/play/control_options.hpp"

namespace kerb {

void MainMenuAnimationScript::start() {
    engine().clock().set_time_scale(1.0);
    currentImg = 1;
    playAnimation();
    // The first delay is a full slide because picture 1 was just shown by the direct call.
    invoke_repeating("playAnimation", kSlideSeconds, kSlideSeconds);
}

void MainMenuAnimationScript::playAnimation() {
    HideAll();
    switch (currentImg) {
        case 1: set_shown(img1, true); break;
        case 2: set_shown(img2, true); break;
        case 3: set_shown(img3, true); break;
        case 4: set_shown(img4, true); break;
        default: break;
    }
    // 3 moves on to 4; 4 would give 5, so it returns to 1.
    currentImg = currentImg + 1 > 4 ? 1 : currentImg + 1;
}

void MainMenuAnimationScript::HideAll() {
    for (const Ref<GameObject>* img : {&img1, &img2, &img3, &img4}) set_shown(*img, false);
}

}  // namespace kerb
