#pragma once
// The loading bar of the shell's screens: the background scene load that fills it from the
// load's progress, the timed panel switch that fills it over a set time, and the label text
// both write beside it.

#include <string>
#include <string_view>

#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class Behaviour;
class Engine;
class GameObject;
class Slider;
class Text;

/// The bar value for a background load's progress: the whole part of progress x 112, so the
/// load's 0 .. 0.9 fills a bar of 0 .. 100 (0.9 gives 100.8, cut to 100).
int loading_bar_value(float progress);

/// A bar value as the label shows it: the number in plain form ("56", "100", "42.5") after a
/// blank, then "%" (or " %" with `blank_before_percent`, as the timed panel switch writes it).
std::string loading_percentage_text(float value, bool blank_before_percent);

/// The background load of `scene` with a bar: once a frame until the load is done the bar
/// takes `loading_bar_value` of the progress (clamped by the slider's own range) and the label
/// the bar's value read back. The bar and label may be missing; the load goes on regardless.
/// The new scene replaces the current one in the frame after the bar has shown the load
/// complete (0.9, a full bar of 100); no update of the bar is made after that. A load that
/// fails (a scene the build does not hold, or one that does not build; the engine logs why)
/// hides `overlay` (may be empty), so the screen behind it can be used again.
Task load_scene_with_bar(Engine& engine, std::string scene, Ref<Slider> bar, Ref<Text> label, Ref<GameObject> overlay = {});

/// The parts of a screen that the timed panel switch uses.
struct PanelSwitch {
    Ref<Slider> loadingbar;
    Ref<Text> loadingPercentageText;
    /// Seconds of game time the switch takes.
    float timeToLoad = 0.0f;
    /// The loading overlay, hidden at the end (may be empty).
    Ref<GameObject> loading;
    /// The bar starts each switch from empty (default false: from where it stands, full after
    /// the first switch, as the menus' bars are).
    bool resetBar = false;
    /// The screen as the log names it when there is no panel to switch to (default "the screen").
    std::string_view screen = "the screen";
};

/// The timed panel switch of the menu screens and the garage, owned by `owner` (the screen's
/// behaviour): the bar runs to its maximum over `timeToLoad` seconds of game time (from 0 with
/// `resetBar`, else from where it is), and after that wait the label reads the bar's value
/// with " %", `target` is shown, the owner's own object (the screen's panel) hidden and the
/// overlay hidden. It loads nothing and does not show the overlay. A `target` that is missing
/// (or gone by the end of the wait) would leave the player a blank screen: the owner's panel
/// stays, the overlay goes and the log says so.
Task wait_for_loading(Behaviour& owner, PanelSwitch parts, Ref<GameObject> target);

}  // namespace kerb
