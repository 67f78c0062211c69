/*
 * Lays the children of a scroll view's content out as pages one view apart and brings the content
 * to rest on one of them. The start step must lay out the pages before it sets one, since page
 * moves look up _pagePositions. A press stops the glide, a drag records where and when it began,
 * and the release or a button picks a target through LerpToPage. The update step then moves the
 * content there, while the icons follow the nearest page.
 */
#include "game/shell/scroll_snap_rect.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "engine/engine.hpp"

namespace kerb {

namespace {
// Left squared because comparing distances needs no root; limits tested against it must be squared
// too.
float squared_distance(Vec2 a, Vec2 b) {
    const Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}
}  // namespace

Vec2 ScrollSnapRect::content_position() const {
    const UIRect* c = _container.get();
    return c ? c->anchored_position : Vec2{0, 0};
}

void ScrollSnapRect::set_content_position(Vec2 p) {
    if (UIRect* c = _container.get()) c->anchored_position = p;
}

void ScrollSnapRect::start() {
    _scrollRectComponent = ref(object().get_component<ScrollView>());
    _scrollRectRect = ref(object().get_component<UIRect>());
    ScrollView* view = _scrollRectComponent.get();
    GameObject* content = view ? view->content.get() : nullptr;
    _container = ref(content ? content->get_component<UIRect>() : nullptr);
    _pageCount = content ? static_cast<int>(content->child_count()) : 0;

    const bool h = view && view->horizontal, v = view && view->vertical;
    // Equal flags mean both directions or neither are set; both cases end up horizontal, and only
    // a lone vertical flag gives a vertical layout.
    if (h == v) engine().log().write("Confusing setting of horizontal/vertical direction. Default set to horizontal.");
    _horizontal = h || !v;

    _lerp = false;
    lay_out_pages();
    SetPage(startingPage);
    init_page_selection();
    if (_showPageSelection) set_page_selection(_currentPage);

    // The buttons reach this behaviour by name, as a scene's own wiring would.
    auto bind = [&](const Ref<GameObject>& button, const char* op) {
        if (GameObject* o = button.get())
            if (auto* b = o->get_component<Button>()) b->on_click.push_back(Action{ref(&object()), "ScrollSnapRect", op, {}});
    };
    bind(nextButton, "NextScreen");
    bind(prevButton, "PreviousScreen");
}

void ScrollSnapRect::lay_out_pages() {
    _pagePositions.clear();
    const UIRect* view_rect = _scrollRectRect.get();
    UIRect* container = _container.get();
    if (!view_rect || !container) return;
    const Rect r = view_rect->canvas_rect();
    const int size = static_cast<int>(_horizontal ? r.width : r.height);
    // A swipe as long as the view or longer is not treated as a flick; its release goes to the
    // nearest page instead.
    _fastSwipeThresholdMaxLimit = size;
    const int extent = _pageCount * size;
    // The content sits at the view's centre, so a page shows when the content stands at the
    // negation of the page's position.
    container->anchor_min = container->anchor_max = container->pivot = Vec2{0.5f, 0.5f};
    container->size_delta = _horizontal ? Vec2{static_cast<float>(extent), 0.0f} : Vec2{0.0f, static_cast<float>(extent)};
    container->anchored_position = _horizontal ? Vec2{static_cast<float>(extent / 2), 0.0f} : Vec2{0.0f, static_cast<float>(extent / 2)};
    GameObject& content = container->object();
    for (int i = 0; i < _pageCount; ++i) {
        // Centres the row on the content's middle: three pages of 800 make an extent of 2400 and
        // stand at -800, 0 and 800. Vertical layouts flip the sign, so page 0 is at the top.
        const float along = static_cast<float>(i * size - extent / 2 + size / 2);
        const Vec2 at = _horizontal ? Vec2{along, 0.0f} : Vec2{0.0f, -along};
        if (GameObject* page = content.child(static_cast<std::size_t>(i)))
            if (UIRect* pr = page->get_component<UIRect>()) {
                pr->anchor_min = pr->anchor_max = Vec2{0.5f, 0.5f};
                pr->anchored_position = at;
            }
        // Added even when the child has no UIRect, so an index here stays equal to the page
        // number. For the 800-wide example the content positions are 800, 0 and -800.
        _pagePositions.push_back(-at);
    }
}

void ScrollSnapRect::SetPage(int page) {
    if (_pagePositions.empty()) return;
    // The empty check above also guards this clamp, which needs an upper bound of at least 0.
    page = std::clamp(page, 0, _pageCount - 1);
    set_content_position(_pagePositions[static_cast<std::size_t>(page)]);
    _currentPage = page;
}

void ScrollSnapRect::LerpToPage(int page) {
    if (_pagePositions.empty()) return;
    page = std::clamp(page, 0, _pageCount - 1);
    _lerpTo = _pagePositions[static_cast<std::size_t>(page)];
    _lerp = true;
    // Set when the glide begins, not when it ends, so two quick presses of Next move two pages on.
    _currentPage = page;
}

void ScrollSnapRect::NextScreen() { LerpToPage(_currentPage + 1); }
void ScrollSnapRect::PreviousScreen() { LerpToPage(_currentPage - 1); }

int ScrollSnapRect::GetNearestPage() const {
    const Vec2 at = content_position();
    int nearest = 0;
    float best = INFINITY;
    for (std::size_t i = 0; i < _pagePositions.size(); ++i) {
        const float d = squared_distance(_pagePositions[i], at);
        // The strict comparison keeps the lower page on a tie. With no pages the result is 0,
        // which LerpToPage then ignores.
        if (d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

void ScrollSnapRect::update() {
    if (!_lerp) return;
    // The share of the remaining way covered this frame, capped at 1 so a long frame lands on the
    // target instead of overshooting: a rate of 10 over 0.3 s would give 3.
    const float t = std::min(decelerationRate * static_cast<float>(engine().clock().delta_time()), 1.0f);
    const Vec2 at = content_position();
    set_content_position(at + (_lerpTo - at) * t);
    // The limit is squared, so the content snaps once it is within half a unit. Steps that each
    // cover only a share of the rest would otherwise keep creeping closer.
    if (squared_distance(content_position(), _lerpTo) < 0.25f) {
        set_content_position(_lerpTo);
        _lerp = false;
    }
    if (_showPageSelection) set_page_selection(GetNearestPage());
}

void ScrollSnapRect::on_pointer_down(const PointerEvent&) {
    // A glide left running would pull the content away from the finger.
    _lerp = false;
    _dragging = false;
    press_position_ = content_position();
}

void ScrollSnapRect::on_drag(const PointerEvent&) {
    if (!_dragging) {
        // The scroll view has already moved the content by this first movement: the drag
        // started where the content stood at the press.
        _dragging = true;
        // The swipe is timed from its first movement, not from the press, so holding still
        // beforehand does not make it slow.
        _timeStamp = static_cast<float>(engine().clock().real_time());
        _startPosition = press_position_;
        return;
    }
    if (_showPageSelection) set_page_selection(GetNearestPage());
}

// A release starts a glide even after a tap without a drag, because the press may have stopped the
// content between two pages.
void ScrollSnapRect::on_pointer_up(const PointerEvent&) {
    const Vec2 at = content_position();
    // Positive travel means towards the next page on either axis: the content moves left for it in
    // a horizontal layout and up in a vertical one.
    const float travel = _horizontal ? _startPosition.x - at.x : at.y - _startPosition.y;
    const float took = static_cast<float>(engine().clock().real_time()) - _timeStamp;
    const float distance = std::abs(travel);
    // Without a drag, the start position and time still belong to an earlier one, so _dragging has
    // to hold before they count. A short, quick flick turns one page even when the nearest page is
    // still the old one.
    if (_dragging && took < fastSwipeThresholdTime && distance > static_cast<float>(fastSwipeThresholdDistance) &&
        distance < static_cast<float>(_fastSwipeThresholdMaxLimit))
        LerpToPage(travel > 0 ? _currentPage + 1 : _currentPage - 1);
    else
        LerpToPage(GetNearestPage());
    _dragging = false;
}

void ScrollSnapRect::init_page_selection() {
    _showPageSelection = false;
    _pageSelectionImages.clear();
    _previousPageSelectionIndex = -1;
    if (!unselectedPage || !selectedPage) return;
    GameObject* icons = pageSelectionIcons.get();
    // Icons are matched to pages by index, so the counts must agree; otherwise the selection stays
    // off and paging works without it.
    if (!icons || static_cast<int>(icons->child_count()) != _pageCount) {
        engine().log().write("Different count of pages and selection icons - will not show page selection");
        return;
    }
    _showPageSelection = true;
    for (std::size_t i = 0; i < icons->child_count(); ++i) {
        Image* image = icons->child(i)->get_component<Image>();
        if (!image) engine().log().write(fmt::format("Page selection icon at position {} is missing Image component", i));
        // An empty reference is stored for an icon without an Image, keeping later icons at their
        // page's index; the restyling below skips it.
        _pageSelectionImages.push_back(ref(image));
    }
}

void ScrollSnapRect::set_page_selection(int page) {
    // This runs every frame of a drag or glide, so an unchanged page returns at once.
    if (page == _previousPageSelectionIndex || page < 0 || page >= static_cast<int>(_pageSelectionImages.size())) return;
    auto wear = [](const Ref<Image>& icon, const Ref<Image>& picture) {
        Image* i = icon.get();
        const Image* p = picture.get();
        if (!i || !p) return;
        i->sprite = p->sprite;
        i->color = p->color;
        UIRect* ir = i->object().get_component<UIRect>();
        const UIRect* pr = p->object().get_component<UIRect>();
        if (ir && pr) ir->size_delta = pr->size_delta;
    };
    // The index is -1 until the first call, which therefore styles only the current icon; the
    // others keep their scene look until they have been selected and left.
    if (_previousPageSelectionIndex >= 0) wear(_pageSelectionImages[static_cast<std::size_t>(_previousPageSelectionIndex)], unselectedPage);
    wear(_pageSelectionImages[static_cast<std::size_t>(page)], selectedPage);
    _previousPageSelectionIndex = page;
}

}  // namespace kerb
