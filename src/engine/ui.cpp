/*
 * Lays out widget rectangles, keeps widget values in range and routes pointers to widgets. A press
 * goes through hit_test, which searches draw_order backwards for the topmost catching widget, then
 * handler_for, which climbs to the object that reacts, and send, which delivers the event. The
 * press is remembered in pointers_ under its id, so later moves and the release go to that same
 * object wherever the pointer is. Handlers and action lists can destroy objects, so targets are
 * held as Ref and tested again after events are sent.
 */
#include "engine/ui.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace kerb {

// A 2400 x 1080 screen is wider than the reference and gives 1600 x 720; 1024 x 768 is narrower
// and gives 1280 x 960.
Vec2 canvas_size_for(Vec2 screen) {
    const Vec2 reference{kCanvasWidth, kCanvasHeight};
    if (!(std::isfinite(screen.x) && std::isfinite(screen.y) && screen.x > 0 && screen.y > 0)) return reference;
    // Compared as products, so the reference shape itself takes neither branch's rounding.
    if (screen.x * reference.y >= screen.y * reference.x) return {reference.y * screen.x / screen.y, reference.y};
    return {reference.x, reference.x * screen.y / screen.x};
}

// Computed afresh on each call, recursing through the nearest ancestor that has a UIRect; objects
// without one in between are skipped. The search ends at a Canvas, but a UIRect on the canvas
// object itself is tried first and used.
Rect UIRect::canvas_rect() const {
    const Vec2 canvas = engine().ui().canvas_size();
    Rect parent{0, 0, canvas.x, canvas.y};
    for (GameObject* p = object().parent(); p; p = p->parent()) {
        if (auto* pr = p->get_component<UIRect>()) {
            parent = pr->canvas_rect();
            break;
        }
        if (p->get_component<Canvas>()) break;
    }
    const float ax0 = parent.x + parent.width * anchor_min.x;
    const float ay0 = parent.y + parent.height * anchor_min.y;
    const float ax1 = parent.x + parent.width * anchor_max.x;
    const float ay1 = parent.y + parent.height * anchor_max.y;
    // With equal anchors the span is zero and size_delta is the size itself. With anchors at 0 and
    // 1 it is a margin: in a parent 1280 wide, a delta of -40 gives 1240, and a centred pivot puts
    // the left edge at 20.
    const float w = (ax1 - ax0) + size_delta.x;
    const float h = (ay1 - ay0) + size_delta.y;
    // The pivot sits at the anchors' reference point (interpolated by the pivot) plus the
    // anchored position.
    const float px = ax0 + (ax1 - ax0) * pivot.x + anchored_position.x;
    const float py = ay0 + (ay1 - ay0) * pivot.y + anchored_position.y;
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

std::size_t rich_text_tag_length(std::string_view s, std::size_t pos) {
    static constexpr std::string_view tags[] = {"b", "/b", "i", "/i", "color", "/color", "size", "/size"};
    if (pos >= s.size() || s[pos] != '<') return 0;
    const auto close = s.find('>', pos);
    if (close == std::string_view::npos) return 0;
    // The name runs up to any '=', so <color=#ff0000> is looked up as color and gives 15. In "<5
    // <b>" the first '<' reaches the same '>' with the name "5 <b", which is no tag, so it stays
    // as text and <b> is still found later.
    const std::string_view inner = s.substr(pos + 1, close - pos - 1);
    const std::string_view name = inner.substr(0, inner.find('='));
    if (std::find(std::begin(tags), std::end(tags), name) == std::end(tags)) return 0;
    return close - pos + 1;
}

namespace {
// Removes the tags the way the rich-text renderer would; unknown or unclosed '<' stay.
std::string strip_tags(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (const std::size_t n = rich_text_tag_length(s, i)) {
            // One less than the tag's length, because the loop adds the last step.
            i += n - 1;
            continue;
        }
        out += s[i];
    }
    return out;
}
}  // namespace

std::string Text::plain_text() const { return rich_text ? strip_tags(text) : text; }

// Also the last step of a pointer click, so interactable and the active state are checked here for
// both routes.
bool Button::click() {
    if (!interactable || !is_active_and_enabled()) return false;
    engine().run_actions(on_click);
    return true;
}

// Like the other setters, puts the stored value through set_value again. A value of 8 drops to 5
// when the maximum becomes 5, and does not return to 8 when the maximum is raised again.
void Slider::set_min_value(float v) {
    min_ = v;
    set_value(value_);
}
void Slider::set_max_value(float v) {
    max_ = v;
    set_value(value_);
}
void Slider::set_whole_numbers(bool w) {
    whole_ = w;
    set_value(value_);
}
void Slider::set_value(float v) {
    if (whole_) v = std::round(v);
    // The limits are set one at a time and may be crossed for a while, for example a minimum of 5
    // with the maximum still 1. std::clamp needs them in order.
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    value_ = std::clamp(v, lo, hi);
}
float Slider::normalized_value() const {
    // An empty range would divide by zero. Crossed limits still give a fraction: minimum 10,
    // maximum 0 and value 2.5 give 0.75.
    if (max_ == min_) return 0.0f;
    return (value_ - min_) / (max_ - min_);
}

// ---- pointer routing ----

namespace {
// Tests only the components' own switches; inactive objects have already been left out by
// draw_order.
bool catches_pointer(const GameObject& o) {
    if (auto* img = o.get_component<Image>(); img && img->enabled() && img->raycast_target) return true;
    if (auto* txt = o.get_component<Text>(); txt && txt->enabled() && txt->raycast_target) return true;
    return false;
}
// A button, trigger or scroll view counts by its presence, even when disabled: a disabled button
// still takes the press instead of letting it pass to a parent. Behaviours count only while active
// and enabled.
bool handles_events(const GameObject& o) {
    if (o.get_component<Button>() || o.get_component<EventTrigger>() || o.get_component<ScrollView>()) return true;
    for (auto* b : o.get_components<Behaviour>())
        if (b->handles_pointer() && b->is_active_and_enabled()) return true;
    return false;
}
enum Kind { kPointerDown, kPointerDrag, kPointerUp, kPointerClick };
}  // namespace

std::vector<GameObject*> UiSystem::draw_order() const {
    std::vector<std::pair<int, GameObject*>> canvases;
    engine_->visit_objects(false, [&](GameObject& o) {
        if (auto* c = o.get_component<Canvas>(); c && c->enabled()) {
            // Nested canvases draw with their parent canvas.
            bool nested = false;
            for (GameObject* p = o.parent(); p; p = p->parent())
                if (p->get_component<Canvas>()) nested = true;
            if (!nested) canvases.emplace_back(c->sort_order, &o);
        }
        return true;
    });
    // Stable, so canvases of equal sort_order stay in the order they were visited.
    std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<GameObject*> out;
    // Lists a parent before its children, so children draw over it. An inactive object drops its
    // whole subtree, while one without a UIRect is only left out itself.
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        if (o.get_component<UIRect>()) out.push_back(&o);
        for (std::size_t i = 0; i < o.child_count(); ++i) walk(*o.child(i));
    };
    for (auto& [order, root] : canvases) walk(*root);
    return out;
}

// The last drawn is on top, hence the reverse walk. A catching image with no handler still hides
// what lies beneath it.
GameObject* UiSystem::hit_test(Vec2 position) const {
    const auto order = draw_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* o = *it;
        if (!catches_pointer(*o)) continue;
        // The component is present on each object here, since draw_order lists only those with a
        // UIRect.
        if (o->get_component<UIRect>()->canvas_rect().contains(position)) return o;
    }
    return nullptr;
}

GameObject* UiSystem::handler_for(GameObject* hit) const {
    for (GameObject* o = hit; o; o = o->parent()) {
        if (handles_events(*o)) return o;
        // Tested after the canvas object itself had its chance to handle the event; nothing above
        // the canvas is asked.
        if (o->get_component<Canvas>()) break;
    }
    return nullptr;
}

// Delivers one event in a fixed order: the trigger's action list, the scroll view's own movement,
// then the behaviours.
void UiSystem::send(GameObject& target, int kind, const PointerEvent& e) {
    Ref<GameObject> keep = ref(&target);
    if (auto* trig = target.get_component<EventTrigger>(); trig && trig->is_active_and_enabled()) {
        const ActionList* list = kind == kPointerDown ? &trig->pointer_down : kind == kPointerDrag ? &trig->drag : kind == kPointerUp ? &trig->pointer_up : &trig->pointer_click;
        engine_->run_actions(*list);
    }
    // The action list may have destroyed the target, which must not be touched then.
    if (!keep) return;
    if (kind == kPointerDrag) {
        if (auto* sv = target.get_component<ScrollView>(); sv && sv->is_active_and_enabled() && sv->content) {
            if (auto* rect = sv->content->get_component<UIRect>()) {
                rect->anchored_position.x += sv->horizontal ? e.delta.x : 0.0f;
                rect->anchored_position.y += sv->vertical ? e.delta.y : 0.0f;
                // Keep the content within reach: it may not scroll past either end.
                if (auto* view = target.get_component<UIRect>()) {
                    // Measured after the drag has been applied, so the corrections below work on
                    // the moved content.
                    const Rect vr = view->canvas_rect();
                    const Rect cr = rect->canvas_rect();
                    if (sv->vertical) {
                        const float over_top = cr.y + cr.height - (vr.y + vr.height);
                        const float under_bottom = vr.y - cr.y;
                        // Content no taller than the view is pinned to its top. Taller content is
                        // pulled back only when a gap opens: a view spanning 0 to 300 with content
                        // from -210 to 290 has over_top at -10, so the content moves up by 10.
                        if (cr.height <= vr.height)
                            rect->anchored_position.y -= over_top;
                        else if (over_top < 0)
                            rect->anchored_position.y -= over_top;
                        else if (under_bottom < 0)
                            rect->anchored_position.y += under_bottom;
                    }
                    if (sv->horizontal) {
                        const float left_gap = cr.x - vr.x;
                        const float right_gap = (vr.x + vr.width) - (cr.x + cr.width);
                        // The same along x, with content that fits pinned to the left edge.
                        if (cr.width <= vr.width || left_gap > 0)
                            rect->anchored_position.x -= left_gap;
                        else if (right_gap > 0)
                            rect->anchored_position.x += right_gap;
                    }
                }
            }
        }
    }
    // Gathered as references before any handler runs, because a handler may remove behaviours or
    // the object. Each is looked up again just before its call.
    std::vector<Ref<Component>> behaviours;
    for (auto* b : target.get_components<Behaviour>()) behaviours.push_back(ref<Component>(b));
    for (auto& r : behaviours) {
        auto* b = static_cast<Behaviour*>(r.get());
        if (!b || !b->handles_pointer() || !b->is_active_and_enabled()) continue;
        switch (kind) {
            case kPointerDown: b->on_pointer_down(e); break;
            case kPointerDrag: b->on_drag(e); break;
            case kPointerUp: b->on_pointer_up(e); break;
            default: b->on_pointer_click(e); break;
        }
    }
}

void UiSystem::pointer_down(int id, Vec2 position) {
    // A second press of an id still held first ends the earlier one, so its button's press count
    // is taken back.
    if (pointers_.count(id)) pointer_up(id, position);
    GameObject* target = handler_for(hit_test(position));
    Press p{ref(target), position, position};
    // Stored even without a target, so pointer_held is true for a press on empty space, and stored
    // before sending, so a handler that asks pressing sees it.
    pointers_[id] = p;
    if (!target) return;
    if (auto* b = target->get_component<Button>()) ++b->pressed_;
    send(*target, kPointerDown, PointerEvent{id, position, position, {0, 0}});
}

namespace {
// The scroll view nearest above `o`, active and enabled, or nullptr.
GameObject* scroll_view_above(const GameObject& o) {
    // Starts at the parent and passes over disabled scroll views, going no higher than the nearest
    // canvas.
    for (GameObject* p = o.parent(); p; p = p->parent()) {
        if (auto* sv = p->get_component<ScrollView>(); sv && sv->is_active_and_enabled()) return p;
        if (p->get_component<Canvas>()) break;
    }
    return nullptr;
}
}  // namespace

void UiSystem::pointer_move(int id, Vec2 position) {
    auto it = pointers_.find(id);
    // Movement of a pointer that is not down has no effect.
    if (it == pointers_.end()) return;
    Vec2 delta = position - it->second.last;
    it->second.last = position;
    GameObject* target = it->second.target.get();
    if (!target) return;
    // A press on a button in a scroll view that travels further than a tap is a drag of the
    // view, as a phone's lists take it: the view takes the pointer from the press on, with the
    // whole travel so far, and the button lets go without a click.
    if (Button* b = target->get_component<Button>()) {
        const Vec2 travel = position - it->second.press_position;
        // Compares squares, which needs no root. Travel of (6, 8) is 100, not above 100, and stays
        // a tap; (8, 8) is 128 and becomes a drag if a view is found.
        GameObject* view = travel.x * travel.x + travel.y * travel.y > kDragThreshold * kDragThreshold ? scroll_view_above(*target) : nullptr;
        if (view) {
            // The press count is lowered by one, not cleared, as another touch may still hold the
            // button.
            if (b->pressed_ > 0) --b->pressed_;
            it->second.target = ref(view);
            target = view;
            send(*view, kPointerDown, PointerEvent{id, it->second.press_position, it->second.press_position, {0, 0}});
            if (!it->second.target) return;
            // The view saw none of the earlier movement, so its first drag carries the distance
            // from the press on.
            delta = travel;
        }
    }
    send(*target, kPointerDrag, PointerEvent{id, position, it->second.press_position, delta});
}

void UiSystem::pointer_up(int id, Vec2 position) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Copied and erased before any event is sent: handlers then find the pointer released, and
    // their changes to the map cannot affect this press.
    Press p = it->second;
    pointers_.erase(it);
    GameObject* target = p.target.get();
    if (!target) return;
    if (auto* b = target->get_component<Button>(); b && b->pressed_ > 0) --b->pressed_;
    const PointerEvent e{id, position, p.press_position, position - p.last};
    send(*target, kPointerUp, e);
    if (!p.target) return;
    // A click is a release over the object that took the press.
    GameObject* over = handler_for(hit_test(position));
    if (over != target) return;
    send(*target, kPointerClick, e);
    if (!p.target) return;
    // Comes after the click event, so the trigger and behaviours run before the button's own
    // action list.
    if (auto* b = target->get_component<Button>()) b->click();
}

bool UiSystem::pressing(const GameObject& target) const {
    for (const auto& [id, p] : pointers_)
        if (p.target.get() == &target) return true;
    return false;
}

// Drops every press, including those whose objects still exist, and takes back the button counts
// first. No release or click event is sent.
void UiSystem::reset() {
    for (auto& [id, p] : pointers_)
        if (GameObject* t = p.target.get())
            if (auto* b = t->get_component<Button>(); b && b->pressed_ > 0) --b->pressed_;
    pointers_.clear();
}

}  // namespace kerb
