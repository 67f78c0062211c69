/*
 * Animates labels and sliders on game time. The free functions at the end find or add a Tweener on
 * the owner's object and hand it a tween stamped with the current clock time; update then turns
 * elapsed time into progress and apply writes the widget. Handles refer back by id, so a finished
 * or replaced tween is simply not found. The end value goes through apply at progress 1, whether
 * time runs out or completion is forced.
 */
#include "packages/tween/tweener.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "packages/tween/text_reveal.hpp"

namespace kerb {

namespace {
// The same slack the engine gives timed sequences, so a tween and a sequence waiting the
// same game time end in the same frame.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

bool TweenHandle::running() const {
    const Tweener* t = tweener.get();
    return t && t->running(id);
}

void TweenHandle::complete() const {
    if (Tweener* t = tweener.get()) t->complete(id);
}

void TweenHandle::kill() const {
    if (Tweener* t = tweener.get()) t->kill(id);
}

TweenId Tweener::add_text(Text& label, std::string target, double duration, bool rich_text) {
    const double now = engine().clock().time();
    // Id 0 is a placeholder until add assigns one. Setting last to now makes update skip this
    // tween until the clock has moved on.
    return add(Tween{0, now, duration, now, TextTween{ref(&label), std::move(target), rich_text}}, label);
}

TweenId Tweener::add_slider_to_max(Slider& slider, double duration) {
    const double now = engine().clock().time();
    return add(Tween{0, now, duration, now, SliderTween{ref(&slider), slider.value(), slider.max_value()}}, slider);
}

const Component* Tweener::widget_of(const Tween& t) {
    if (auto* tt = std::get_if<TextTween>(&t.what)) return tt->label.get();
    return std::get<SliderTween>(t.what).slider.get();
}

TweenId Tweener::add(Tween tween, const Component& target) {
    // Two tweens writing one widget would fight over it every frame: the newer one wins.
    std::erase_if(tweens_, [&](const Tween& t) { return widget_of(t) == &target; });
    // This also catches a NaN duration, and keeps update from dividing by zero. The older tween on
    // the widget is already gone by now, so it cannot overwrite the end value; the 0 returned
    // tells callers nothing is running.
    if (!(tween.duration > 0)) {
        apply(tween, 1.0);
        return 0;
    }
    tween.id = next_id_++;
    tweens_.push_back(std::move(tween));
    return tweens_.back().id;
}

bool Tweener::running(TweenId id) const {
    // Ids start at 1, so 0 can be refused without a search.
    return id != 0 && std::any_of(tweens_.begin(), tweens_.end(), [&](const Tween& t) { return t.id == id; });
}

void Tweener::complete(TweenId id) {
    auto it = std::find_if(tweens_.begin(), tweens_.end(), [&](const Tween& t) { return t.id == id; });
    if (it == tweens_.end()) return;
    // Taken out of the list before its end value is written, so it no longer counts as running
    // while the widget changes.
    Tween done = std::move(*it);
    tweens_.erase(it);
    apply(done, 1.0);
}

void Tweener::kill(TweenId id) {
    std::erase_if(tweens_, [&](const Tween& t) { return t.id == id; });
}

void Tweener::complete_all() {
    // The list is emptied before any end value is written, for the same reason as in complete.
    auto all = std::move(tweens_);
    tweens_.clear();
    for (Tween& t : all) apply(t, 1.0);
}

void Tweener::update() {
    const double now = engine().clock().time();
    std::erase_if(tweens_, [&](Tween& t) {
        // No game time passed (a stopped clock): nothing changes, not even the scrambled digits.
        if (now <= t.last) return false;
        t.last = now;
        // A tween of 2.5 s started at 4.0 has progress 0.4 at 5.0. From 6.5 on it gets exactly 1,
        // so the last write does not depend on the division.
        const bool done = now + kTimeEpsilon >= t.start + t.duration;
        apply(t, done ? 1.0 : (now - t.start) / t.duration);
        return done;
    });
    // A widget destroyed meanwhile takes its tween with it.
    std::erase_if(tweens_, [](const Tween& t) { return widget_of(t) == nullptr; });
}

void Tweener::apply(Tween& tween, double progress) {
    if (auto* tt = std::get_if<TextTween>(&tween.what)) {
        if (Text* label = tt->label.get())
            label->text = progress >= 1.0 ? tt->target : scrambled_reveal(tt->target, progress, tt->rich_text, engine().random());
        return;
    }
    // Steps in between are rounded: from 0 to 10, progress 0.26 gives 2.6 and shows 3. The last
    // step writes the maximum stored at the start, unrounded.
    auto& st = std::get<SliderTween>(tween.what);
    if (Slider* slider = st.slider.get()) {
        if (progress >= 1.0)
            slider->set_value(st.to);
        else
            slider->set_value(std::round(st.from + (st.to - st.from) * static_cast<float>(progress)));
    }
}

namespace {
Tweener& tweener_on(Behaviour& owner) {
    Tweener* t = owner.object().get_component<Tweener>();
    if (!t) t = &owner.object().add_component<Tweener>();
    // An existing Tweener may have been disabled, so starting a tween switches it back on.
    t->set_enabled(true);
    return *t;
}
bool can_run(const Behaviour& owner) { return !owner.destroyed() && owner.object().active_in_hierarchy(); }
}  // namespace

TweenHandle tween_text(Text& label, std::string target, double duration, bool rich_text, Behaviour& owner) {
    // Checked before a Tweener is looked up or added, so an owner that cannot run it leaves
    // nothing behind but the end value.
    if (!can_run(owner)) {
        label.text = std::move(target);
        return {};
    }
    Tweener& t = tweener_on(owner);
    const TweenId id = t.add_text(label, std::move(target), duration, rich_text);
    // Id 0 means the tween ended at once, which becomes an empty handle.
    return id ? TweenHandle{ref(&t), id} : TweenHandle{};
}

TweenHandle tween_slider_to_max(Slider& slider, double duration, Behaviour& owner) {
    if (!can_run(owner)) {
        slider.set_value(slider.max_value());
        return {};
    }
    Tweener& t = tweener_on(owner);
    const TweenId id = t.add_slider_to_max(slider, duration);
    return id ? TweenHandle{ref(&t), id} : TweenHandle{};
}

}  // namespace kerb
