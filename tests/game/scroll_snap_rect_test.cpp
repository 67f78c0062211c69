// The paged scroll view: page layout in both directions, snapping after a drag, the fast swipe
// that turns one page, the arrow buttons, and the page indicator with its warnings.

#include <gtest/gtest.h>

#include "game/shell/scroll_snap_rect.hpp"
#include "shell_fixture.hpp"

namespace kerb::test {
namespace {

// A 720 x 400 view at the canvas centre, its content holding `pages` pages that catch presses.
class ScrollSnapTest : public ShellTest {
protected:
    // Presses and swipes start from this point, which lies over the page shown.
    const Vec2 kCentre{640, 360};
    // open_view fills these with pointers into the scene it builds, so opening another view in the
    // same test replaces them. The icons pointer is set only when the setup asks for an icon
    // parent.
    ScrollSnapRect* snap = nullptr;
    ScrollView* view = nullptr;
    UIRect* content = nullptr;
    std::vector<UIRect*> pages;
    GameObject *next = nullptr, *prev = nullptr, *icons = nullptr;
    Image *selected = nullptr, *unselected = nullptr;

    // Tests fill this with designated initialisers, so the fields they name must follow the order
    // declared here. The default of three icons matches the three pages; a test that changes one
    // count changes the other too, unless it wants the mismatch.
    struct Setup {
        int pages = 3;
        int starting = 0;
        bool horizontal = true, vertical = false;
        bool pictures = true;
        int icons = 3;           // -1: no icon parent
        // No loop index equals -1, so by default each icon gets its Image.
        int icon_without_image = -1;
    };

    void open_view(const Setup& s) {
        // The setup is captured by value because open() stores this builder in the fixture, where
        // it outlives the parameter.
        open([&, s](Engine& engine) {
            GameObject& canvas = make(engine, "Canvas");
            canvas.add_component<Canvas>();
            GameObject& v = make(engine, "View", &canvas);
            v.add_component<UIRect>().size_delta = {720, 400};
            view = &v.add_component<ScrollView>();
            view->horizontal = s.horizontal;
            view->vertical = s.vertical;
            GameObject& c = make(engine, "Content", &v);
            content = &c.add_component<UIRect>();
            view->content = ref(&c);
            // Some tests open the view several times in a loop; without this, pages[1] would still
            // point at a page of the earlier scene.
            pages.clear();
            for (int i = 0; i < s.pages; ++i) {
                GameObject& p = make(engine, "Page" + std::to_string(i), &c);
                pages.push_back(&p.add_component<UIRect>());
                pages.back()->size_delta = {720, 400};
                p.add_component<Image>();
            }
            snap = &v.add_component<ScrollSnapRect>();
            // The fields are filled after the component is added, so the layout that depends on
            // them has to happen later, at the latest in the frame that open() runs.
            snap->startingPage = s.starting;
            next = &make(engine, "Next", &canvas);
            next->add_component<Button>();
            prev = &make(engine, "Prev", &canvas);
            prev->add_component<Button>();
            snap->nextButton = ref(next);
            snap->prevButton = ref(prev);
            // The parent is inactive: the two pictures only lend their sprite and size to the
            // icons and are not shown themselves.
            GameObject& pictures = make(engine, "Pictures", &canvas, false);
            selected = &make(engine, "Selected", &pictures).add_component<Image>();
            selected->sprite = "circle";
            selected->object().add_component<UIRect>().size_delta = {30, 30};
            unselected = &make(engine, "Unselected", &pictures).add_component<Image>();
            unselected->sprite = "ring";
            unselected->object().add_component<UIRect>().size_delta = {16, 16};
            if (s.pictures) {
                snap->selectedPage = ref(selected);
                snap->unselectedPage = ref(unselected);
            }
            if (s.icons >= 0) {
                // Below the view, where a drag across the pages does not land on them.
                icons = &make(engine, "Icons", &canvas);
                icons->add_component<UIRect>().anchored_position = {0, -300};
                for (int i = 0; i < s.icons; ++i) {
                    GameObject& icon = make(engine, "Icon" + std::to_string(i), icons);
                    // Neither 30 nor 16, the sizes of the two pictures, so an untouched icon can
                    // be told from a selected or an unselected one.
                    icon.add_component<UIRect>().size_delta = {10, 10};
                    if (i != s.icon_without_image) icon.add_component<Image>();
                }
                snap->pageSelectionIcons = ref(icons);
            }
        });
    }

    /// Drags across the view by `dx` (horizontal) or `dy`, over `seconds` of real time, and lets go.
    void swipe(Vec2 by, double seconds) {
        // Rounds to whole frames and adds one: 0.2 s gives 13 steps and 0.4 s gives 25. Each step
        // runs a frame before its move, so the press lasts that many frames.
        const int steps = static_cast<int>(seconds * 60.0 + 0.5) + 1;
        e.ui().pointer_down(0, kCentre);
        for (int k = 1; k <= steps; ++k) {
            frames(1);
            e.ui().pointer_move(0, kCentre + by * (static_cast<float>(k) / static_cast<float>(steps)));
        }
        // No frame runs between the last move and the release, and both are at the same point, so
        // letting go adds neither time nor distance.
        e.ui().pointer_up(0, kCentre + by);
    }
    // The content position that brings the page into view, not the position of the page itself.
    Vec2 shown(int page) const { return snap->_pagePositions[static_cast<std::size_t>(page)]; }
    // 90 frames are 1.5 s, long enough for a glide to finish. Tests then compare positions for
    // equality, so the glide has to land exactly on its page.
    void settle() { frames(90); }
};

TEST_F(ScrollSnapTest, PagesLieAViewWidthApartAndTheStartingPageShows) {
    open_view({.pages = 3, .starting = 1});
    EXPECT_EQ(snap->_pageCount, 3);
    EXPECT_EQ(snap->_fastSwipeThresholdMaxLimit, 720);
    // Three pages of 720. They lie around the middle of the content, at -720, 0 and 720.
    EXPECT_FLOAT_EQ(content->size_delta.x, 2160);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(pages[static_cast<std::size_t>(i)]->anchored_position.x, static_cast<float>(i * 720 - 720));
        // The content moves against the page: to show the page at 720 it has to stand at -720.
        EXPECT_EQ(shown(i), -pages[static_cast<std::size_t>(i)]->anchored_position);
    }
    EXPECT_EQ(snap->_currentPage, 1);
    EXPECT_EQ(content->anchored_position, shown(1));
    // The page shown stands centred in the view.
    EXPECT_NEAR(pages[1]->canvas_rect().center().x, kCentre.x, 1e-3);
}

TEST_F(ScrollSnapTest, AVerticalViewStacksPagesDownwards) {
    // Two icons for two pages keep the indicator's count right. The pages fill a height of 800
    // around the middle, so the first is centred at 200 and the second at -200, with y pointing
    // up.
    open_view({.pages = 2, .horizontal = false, .vertical = true, .icons = 2});
    EXPECT_EQ(snap->_fastSwipeThresholdMaxLimit, 400);
    EXPECT_FLOAT_EQ(pages[0]->anchored_position.y, 200);
    EXPECT_FLOAT_EQ(pages[1]->anchored_position.y, -200);
    EXPECT_FALSE(e.log().contains("Confusing setting"));
}

TEST_F(ScrollSnapTest, AnUnclearDirectionIsWarnedAboutAndTakenAsHorizontal) {
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both);
        // The search starts here, so the second round cannot pass on the warning logged by the
        // first.
        const std::size_t from = e.log().size();
        open_view({.horizontal = both, .vertical = both});
        EXPECT_TRUE(e.log().contains("Confusing setting of horizontal/vertical direction. Default set to horizontal.", from));
        EXPECT_TRUE(snap->_horizontal);
        EXPECT_FLOAT_EQ(pages[1]->anchored_position.x, 0);
    }
}

TEST_F(ScrollSnapTest, ADragEndsOnAWholePageAQuickShortSwipeTurnsExactlyOne) {
    struct Case {
        const char* what;
        int from;
        float dx;
        double seconds;
        int page;
    };
    // Negative distances drag towards later pages. The rows lie on both sides of the limits: 150
    // is long enough for a swipe and 90 is not; 13 frames are quick and 25 are not. Otherwise the
    // nearest page wins, with the border at 360: 300 stays on page 0, 500 reaches page 1. A drag
    // of 1300 exceeds the 720 limit for a swipe and ends nearest page 2, at 1440.
    for (const Case c : {
             Case{"quick swipe turns one page", 0, -150, 0.2, 1},
             Case{"slow swipe snaps back to the nearest", 0, -150, 0.4, 0},
             Case{"quick swipe of 300 turns one page", 0, -300, 0.2, 1},
             Case{"slow drag of 300 is still nearer the first", 0, -300, 0.4, 0},
             Case{"a quick swipe past a page width snaps to the nearest", 0, -1300, 0.2, 2},
             Case{"too short for a swipe", 0, -90, 0.2, 0},
             Case{"quick swipe back", 1, 150, 0.2, 0},
             Case{"quick swipe before the first page stays on it", 0, 150, 0.2, 0},
             Case{"slow drag most of the way", 0, -500, 0.5, 1},
         }) {
        SCOPED_TRACE(c.what);
        // A fresh view for each row, so no drag starts from where the previous one ended.
        open_view({.starting = c.from});
        swipe({c.dx, 0}, c.seconds);
        settle();
        EXPECT_EQ(snap->_currentPage, c.page);
        EXPECT_FALSE(snap->_lerp);
        EXPECT_EQ(content->anchored_position, shown(c.page));
    }
}

TEST_F(ScrollSnapTest, TheGlideEasesInOverFramesAndPressingStopsIt) {
    open_view({});
    snap->NextScreen();
    frames(1);
    const float after_one = content->anchored_position.x;
    // Later pages have smaller content positions: page 0 shows at 720 and page 1 at 0. After one
    // frame the content must have left the first and not yet reached the second.
    EXPECT_LT(after_one, shown(0).x);
    EXPECT_GT(after_one, shown(1).x);
    // A press stops the glide where it is.
    e.ui().pointer_down(0, kCentre);
    // The glide must not resume while the finger is still down.
    frames(10);
    EXPECT_FLOAT_EQ(content->anchored_position.x, after_one);
    e.ui().pointer_up(0, kCentre);
    settle();
    EXPECT_EQ(content->anchored_position, shown(snap->GetNearestPage()));
}

TEST_F(ScrollSnapTest, TheArrowsGlideOnePageAndStopAtTheEnds) {
    open_view({});
    // All four clicks come before any frame, so each one counts from the page already aimed at,
    // not from where the content stands. The last two find page 2 already chosen and change
    // nothing.
    for (int i = 0; i < 4; ++i) next->get_component<Button>()->click();
    settle();
    EXPECT_EQ(snap->_currentPage, 2);
    prev->get_component<Button>()->click();
    settle();
    EXPECT_EQ(snap->_currentPage, 1);
    EXPECT_EQ(content->anchored_position, shown(1));
    // An index out of range is clamped to the first page, and the content jumps there at once: no
    // frame runs before the check.
    snap->SetPage(-5);
    EXPECT_EQ(snap->_currentPage, 0);
    EXPECT_EQ(content->anchored_position, shown(0));
}

TEST_F(ScrollSnapTest, TheNearestPageWinsAndATieGoesToTheLowerPage) {
    open_view({});
    content->anchored_position = {360, 0};  // halfway between pages 0 and 1
    EXPECT_EQ(snap->GetNearestPage(), 0);
    // Page 1 shows at 0 and page 2 at -720, so this is 361 from the one and 359 from the other.
    content->anchored_position = {-361, 0};
    EXPECT_EQ(snap->GetNearestPage(), 2);
}

TEST_F(ScrollSnapTest, TheIndicatorMarksThePageShownWithThePicturesOwnLook) {
    open_view({.starting = 1});
    ASSERT_TRUE(snap->_showPageSelection);
    auto icon = [&](int i) { return icons->child(static_cast<std::size_t>(i)); };
    auto look = [&](int i) {
        // Joins the sprite and the whole width into one text, such as "ring/16", so that a single
        // comparison covers both.
        const Image* im = icon(i)->get_component<Image>();
        return im->sprite + "/" + std::to_string(static_cast<int>(icon(i)->get_component<UIRect>()->size_delta.x));
    };
    EXPECT_EQ(look(1), "circle/30");
    EXPECT_EQ(look(0), "/10");  // nothing selected before, so the others are untouched
    snap->NextScreen();
    settle();
    EXPECT_EQ(look(2), "circle/30");
    // The page just left takes the unselected picture; page 0, which has not been selected, keeps
    // its own look.
    EXPECT_EQ(look(1), "ring/16");
    EXPECT_EQ(look(0), "/10");
}

TEST_F(ScrollSnapTest, AnIndicatorThatDoesNotFitIsSwitchedOffAndPagingGoesOn) {
    struct Case {
        const char* what;
        Setup setup;
        const char* log;  // nullptr: nothing logged
        bool shown;
    };
    // A missing picture turns the indicator off silently, and a wrong icon count does so with a
    // warning. An icon without an image is warned about but leaves the indicator on.
    for (const Case c : {
             Case{"a picture missing", {.pictures = false}, nullptr, false},
             Case{"no icon parent", {.icons = -1}, "Different count of pages and selection icons - will not show page selection", false},
             Case{"too few icons", {.icons = 2}, "Different count of pages and selection icons - will not show page selection", false},
             Case{"an icon without an image", {.icon_without_image = 1}, "Page selection icon at position 1 is missing Image component", true},
         }) {
        SCOPED_TRACE(c.what);
        const std::size_t from = e.log().size();
        open_view(c.setup);
        EXPECT_EQ(snap->_showPageSelection, c.shown);
        if (c.log)
            EXPECT_TRUE(e.log().contains(c.log, from));
        else
            EXPECT_EQ(e.log().size(), from);
        // This lands on page 1, the very page whose icon has no image in the last row.
        snap->NextScreen();
        settle();
        EXPECT_EQ(snap->_currentPage, 1);
    }
}

}  // namespace
}  // namespace kerb::test
