#pragma once
// Value animation: a label revealed with scrambled digits, a slider run up to its maximum.
//
//   tween_text(*RewardText, " " + std::to_string(earning), 2.5, true, *this);
//   tween_slider_to_max(*loadingbar, timeToLoad, *this);
//
// A tween belongs to the behaviour that starts it: it is held by a Tweener added to that
// behaviour's object, and runs in the Tweener's every-frame update on game time, so a stopped
// game clock freezes it and a tween and a timed sequence waiting the same time end in the same
// frame, the tween first (updates run before sequences resume). The target may be hidden
// meanwhile; the tween goes on writing it. Hiding the owner's object, or destroying it,
// finishes its tweens at once with their end values, so nothing is left half animated.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Slider;
class Text;
class Tweener;

/// Identifies a tween within its Tweener. 0 is never used.
using TweenId = std::uint64_t;

/// A tween as the code that started it sees it. Empty (and never running) when the tween ended
/// at once. Reads as ended once its Tweener is gone.
struct TweenHandle {
    Ref<Tweener> tweener;
    TweenId id = 0;

    bool running() const;
    /// Jumps to the end value and ends the tween.
    void complete() const;
    /// Ends the tween where it is.
    void kill() const;
};

/// Runs the tweens of the behaviours on its object. Added by the tween functions below; there
/// is no need to place one in a scene.
class Tweener : public Behaviour {
public:
    /// Reveals `target` in `label` over `duration` seconds of game time, left to right, random
    /// digits standing in for the characters not yet shown and changing every frame in which
    /// game time passes (see scrambled_reveal). The label keeps what it shows until the first
    /// such frame; at the end it holds `target` exactly. A duration of 0 or less sets it at once.
    TweenId add_text(Text& label, std::string target, double duration, bool rich_text);
    /// Runs `slider` from its value now to its maximum now over `duration` seconds of game time,
    /// linearly, each step snapped to a whole value; at the end it holds the maximum exactly.
    TweenId add_slider_to_max(Slider& slider, double duration);

    bool running(TweenId id) const;
    /// Tweens still running.
    std::size_t running_count() const { return tweens_.size(); }
    void complete(TweenId id);
    void kill(TweenId id);
    /// Ends every tween with its end value.
    void complete_all();

    void update() override;
    void on_disable() override { complete_all(); }

private:
    struct TextTween {
        Ref<Text> label;
        std::string target;
        bool rich_text;
    };
    struct SliderTween {
        Ref<Slider> slider;
        float from, to;
    };
    struct Tween {
        TweenId id;
        double start, duration, last;
        std::variant<TextTween, SliderTween> what;
    };
    TweenId add(Tween tween, const Component& target);
    void apply(Tween& tween, double progress);
    static const Component* widget_of(const Tween& tween);

    std::vector<Tween> tweens_;
    TweenId next_id_ = 1;
};

/// Starts a text reveal owned by `owner` (see Tweener::add_text). When the owner's object is
/// not active the label is set to `target` at once. A new tween of the same label by the same
/// owner replaces one still running.
TweenHandle tween_text(Text& label, std::string target, double duration, bool rich_text, Behaviour& owner);
/// Starts running `slider` up to its maximum, owned by `owner` (see Tweener::add_slider_to_max).
/// When the owner's object is not active the slider is set to its maximum at once. A new tween
/// of the same slider by the same owner replaces one still running.
TweenHandle tween_slider_to_max(Slider& slider, double duration, Behaviour& owner);

}  // namespace kerb
