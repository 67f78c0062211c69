#pragma once
// The splash that follows the consent flow: preloads the ads, keeps the screen awake, writes
// the first-run defaults and loads the menu behind a loading bar after its designed wait.

#include <string>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;

/// Values shared by the scenes of one run. Registered as a type for its class-wide value
/// only: no scene places one.
class GameConstants : public Component {
public:
    struct Statics {
        /// The environment last picked on the environment screen (default 1); nothing reads it.
        int enviormentNo = 1;
    };
    static int& enviorment_no(Engine& engine);
};

/// Start-up options a host sets before the first scene (benchmarks, quick runs).
struct SplashOptions {
    /// Skips the splash's designed wait: the load starts in the first frame (default off).
    bool skip_wait = false;

    static SplashOptions& of(Engine& engine);
};

/// The splash with a loading bar.
class SplashController : public Behaviour {
public:
    /// The scene the splash loads (scene data).
    std::string sceneToLoad;
    /// Seconds of game time between the splash's start and the start of its load (default 0).
    float timetoLoad = 0.0f;
    Ref<Slider> loadingBar;
    Ref<Text> loadingPercentageText;

    /// Preloads an interstitial and a rewarded video, keeps the screen on, arranges the load
    /// after `timetoLoad` and writes the first-run defaults once per installation.
    void start() override;
    /// Starts the load sequence.
    void LoadSplash();
    /// Loads `sceneToLoad` in the background with the bar, the game clock running.
    Task LoadScene();
};

/// The splash without a bar: always loads "MainMenu", 1.5 s after it starts, and writes no
/// defaults.
class Splash : public Behaviour {
public:
    /// Seconds between the start and the load.
    static constexpr float kWait = 1.5f;

    void start() override;
    /// Starts loading "MainMenu" in the background; the menu replaces the splash when ready.
    void LoadSplash();
};

/// The keys and values the first run writes, "FirstPlay" first; nothing when "FirstPlay" is
/// already set.
void write_first_run_defaults(Engine& engine);

}  // namespace kerb
