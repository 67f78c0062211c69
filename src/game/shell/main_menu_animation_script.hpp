#pragma once
// The slideshow behind the main menu: four pictures in turn, six seconds each.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class MainMenuAnimationScript : public Behaviour {
public:
    /// Seconds of game time each picture stays.
    static constexpr double kSlideSeconds = 6.0;

    Ref<GameObject> img1, img2, img3, img4;
    /// The number (1 to 4) of the picture shown next.
    int currentImg = 1;

    /// The game clock runs; the first picture shows at once, the next every 6 s.
    void start() override;
    /// Shows picture `currentImg` alone (none for a number outside 1..4) and counts on,
    /// back to 1 after 4.
    void playAnimation();
    /// Hides the four pictures.
    void HideAll();
};

}  // namespace kerb
