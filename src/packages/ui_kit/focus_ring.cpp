#include "packages/ui_kit/focus_ring.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.hpp"
#include "packages/ui_kit/widgets.hpp"

namespace kerb {

namespace {

// A button this far or less along the way pressed is beside the focus, not beyond it.
constexpr float kAlongAtLeast = 1.0f;
// Straying from the line of the way counts double: the button straight on wins over a nearer
// one off to the side.
constexpr float kAcrossWeight = 2.0f;

Vec2 centre_of(const GameObject& o) {
    const UIRect* r = o.get_component<UIRect>();
    return r ? r->canvas_rect().center() : Vec2{0, 0};
}

}  // namespace

bool FocusRing::pressed(const std::vector<std::string>& keys) const {
    const Input& in = engine().input();
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return in.key_down(k); });
}

std::vector<GameObject*> FocusRing::reachable() const {
    const UiSystem& ui = engine().ui();
    std::vector<GameObject*> out;
    for (GameObject* o : ui.draw_order()) {
        const Button* b = o->get_component<Button>();
        if (!b || !b->enabled() || !b->interactable) continue;
        const Rect r = o->get_component<UIRect>()->canvas_rect();
        if (r.width <= 0 || r.height <= 0) continue;
        if (ui.handler_for(ui.hit_test(r.center())) == o) out.push_back(o);
    }
    return out;
}

GameObject* FocusRing::nearest(const std::vector<GameObject*>& candidates, Vec2 from, Vec2 way) const {
    GameObject* best = nullptr;
    float best_score = std::numeric_limits<float>::infinity();
    for (GameObject* c : candidates) {
        const Vec2 d = centre_of(*c) - from;
        const float along = d.x * way.x + d.y * way.y;
        if (along <= kAlongAtLeast) continue;
        const float score = along + kAcrossWeight * std::fabs(d.x * way.y - d.y * way.x);
        if (score < best_score) best_score = score, best = c;
    }
    return best;
}

GameObject* FocusRing::first_choice(const std::vector<GameObject*>& candidates) const {
    for (const std::string& name : preferred)
        for (GameObject* c : candidates)
            if (c->name() == name) return c;
    // Reading order: the canvas's y runs up the screen.
    GameObject* first = nullptr;
    Vec2 at{0, 0};
    for (GameObject* c : candidates) {
        const Vec2 p = centre_of(*c);
        if (!first || p.y > at.y || (p.y == at.y && p.x < at.x)) first = c, at = p;
    }
    return first;
}

void FocusRing::awake() {
    // Built here, before the scene's first frame: the frame is part of the ring's own object.
    GameObject& frame = make_widget(engine(), object(), kFrameName, WidgetPlace::at({0, 0}, {0, 0}, {0, 0}, {0, 0}));
    const WidgetPlace sides[] = {
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, thickness}},  // top
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, thickness}},  // bottom
        {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {thickness, 0}},  // left
        {{1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {thickness, 0}},  // right
    };
    for (const WidgetPlace& side : sides) {
        GameObject& bar = make_panel(engine(), frame, "Side", side, color);
        // Seen but never hit: a press at the frame's centre lands on the button beneath.
        bar.get_component<Image>()->raycast_target = false;
    }
    frame.set_active(false);
    frame_ = ref(&frame);
}

GameObject* FocusRing::focused() const {
    const GameObject* frame = frame_.get();
    return frame && frame->active_self() ? focus_.get() : nullptr;
}

void FocusRing::place_frame(const Rect& around) {
    GameObject* frame = frame_.get();
    if (!frame) return;
    UIRect* r = frame->get_component<UIRect>();
    r->anchored_position = {around.x - margin, around.y - margin};
    r->size_delta = {around.width + 2 * margin, around.height + 2 * margin};
    for (std::size_t i = 0; i < frame->child_count(); ++i)
        if (Image* side = frame->child(i)->get_component<Image>()) side->color = color;
}

void FocusRing::late_update() {
    Vec2 way{0, 0};
    if (pressed(upKeys))
        way = {0, 1};
    else if (pressed(downKeys))
        way = {0, -1};
    else if (pressed(leftKeys))
        way = {-1, 0};
    else if (pressed(rightKeys))
        way = {1, 0};
    const bool moved = way != Vec2{0, 0};
    // Nothing to do until the player steers by keys: a pointer's player never sees the frame.
    if (!steering_ && !moved) return;

    const std::vector<GameObject*> candidates = reachable();
    GameObject* now = focus_.get();
    const bool still_there = now && std::find(candidates.begin(), candidates.end(), now) != candidates.end();
    if (!steering_ || !still_there) {
        // The first press only shows where the focus is; a screen that changed under the focus
        // (a panel switched, a dialog opened) gives it to its first choice.
        now = first_choice(candidates);
    } else if (moved) {
        if (GameObject* next = nearest(candidates, centre_of(*now), way)) now = next;
    }
    steering_ = true;
    focus_ = ref(now);

    GameObject* frame = frame_.get();
    if (!frame) return;
    if (now) place_frame(now->get_component<UIRect>()->canvas_rect());
    if (frame->active_self() != (now != nullptr)) frame->set_active(now != nullptr);
}

}  // namespace kerb
