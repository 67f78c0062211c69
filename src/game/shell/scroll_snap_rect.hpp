#pragma once
// A paged scroll view: the content holds one child per page, laid out a view's width (or
// height) apart; a drag ends on a whole page, a quick short swipe turns exactly one, and the
// optional buttons and page indicator follow.

#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/ui.hpp"

namespace kerb {

class ScrollSnapRect : public Behaviour {
public:
    /// The page shown first, from 0 (clamped to the pages there are).
    int startingPage = 0;
    /// A swipe quicker than this (seconds of real time) may turn one page (default 0.3).
    float fastSwipeThresholdTime = 0.3f;
    /// ... when it travels more than this, in canvas units (default 100), and less than a page.
    int fastSwipeThresholdDistance = 100;
    /// How fast a glide closes on its page, per second (default 10).
    float decelerationRate = 10.0f;
    /// Optional buttons that glide to the previous and the next page.
    Ref<GameObject> prevButton;
    Ref<GameObject> nextButton;
    /// The indicator's pictures: an icon takes the picture's sprite, colour and size.
    Ref<Image> unselectedPage;
    Ref<Image> selectedPage;
    /// Optional parent of one indicator icon per page.
    Ref<GameObject> pageSelectionIcons;

    // Internal state, readable for tests and scenarios.
    int _fastSwipeThresholdMaxLimit = 0;
    Ref<ScrollView> _scrollRectComponent;
    Ref<UIRect> _scrollRectRect;
    Ref<UIRect> _container;
    bool _horizontal = true;
    int _pageCount = 0;
    int _currentPage = 0;
    bool _lerp = false;
    Vec2 _lerpTo{0, 0};
    std::vector<Vec2> _pagePositions;
    bool _dragging = false;
    float _timeStamp = 0.0f;
    Vec2 _startPosition{0, 0};
    bool _showPageSelection = false;
    int _previousPageSelectionIndex = -1;
    std::vector<Ref<Image>> _pageSelectionImages;

    /// Lays out the pages, shows `startingPage`, sets up the indicator and the buttons.
    void start() override;
    /// The glide towards its page.
    void update() override;

    bool handles_pointer() const override { return true; }
    void on_pointer_down(const PointerEvent& event) override;
    void on_drag(const PointerEvent& event) override;
    void on_pointer_up(const PointerEvent& event) override;

    /// Glide to the next / the previous page.
    void NextScreen();
    void PreviousScreen();

    /// Jumps to `page` (clamped).
    void SetPage(int page);
    /// Glides to `page` (clamped).
    void LerpToPage(int page);
    /// The page whose position is nearest the content's; the lower one on a tie.
    int GetNearestPage() const;

private:
    void lay_out_pages();
    void init_page_selection();
    void set_page_selection(int page);
    Vec2 content_position() const;
    void set_content_position(Vec2 p);
    // The content's position when the pointer went down: the drag's start until it moves.
    Vec2 press_position_{0, 0};
};

}  // namespace kerb
