// How the network draws its ads: widgets on the network's own canvas (the "MobileAds" object,
// kept across loads and drawn above every scene's canvas), so the desktop player shows them
// as it shows any screen, and scenarios can press their buttons by path.

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "packages/ui_kit/widgets.hpp"

namespace kerb {

namespace {

// Screen points of the network's sizes on the 1280 x 720 canvas: drawn at 1.5 canvas units a
// point (a phone in landscape, about 640 points wide, would give two).
constexpr float kPoint = 1.5f;
// Used only to turn frame counts into the seconds shown in the countdowns.
constexpr int kFramesPerSecond = 60;

const Color kScrim{0.05f, 0.07f, 0.1f, 0.96f};
const Color kBadge{0.95f, 0.75f, 0.1f, 1};
const Color kCloseColor{0.15f, 0.15f, 0.18f, 0.95f};

// The anchor (and pivot) of each position code.
Vec2 anchor_of(int position) {
    switch (static_cast<AdPosition>(position)) {
        case AdPosition::top: return {0.5f, 1};
        case AdPosition::bottom: return {0.5f, 0};
        case AdPosition::top_left: return {0, 1};
        case AdPosition::top_right: return {1, 1};
        case AdPosition::bottom_left: return {0, 0};
        case AdPosition::bottom_right: return {1, 0};
    }
    // A code that matches no case lands at the top centre.
    return {0.5f, 1};
}

// Lays out an ad box with empty labels, the title in the upper half and the text in the lower.
// show_creative finds them later by the names "Title" and "Text", so the names must agree.
void build_creative(Engine& e, GameObject& box, float title_size, float text_size, bool badge) {
    make_label(e, box, "Title", WidgetPlace{{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, 0}}, "", title_size, {1, 1, 1, 1});
    make_label(e, box, "Text", WidgetPlace{{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-24, 0}}, "", text_size, {1, 1, 1, 0.9f});
    if (badge) {
        GameObject& b = make_panel(e, box, "Badge", WidgetPlace::at({0, 1}, {44, 26}, {0, 0}, {0, 1}), kBadge);
        // The badge takes no pointer hits, so a click on it is left to the ad beneath.
        b.get_component<Image>()->raycast_target = false;
        make_label(e, b, "Text", WidgetPlace::fill(), "Ad", 18, {0, 0, 0, 1});
    }
}

void show_creative(GameObject& box, const AdInventory& inv, std::size_t index) {
    // The default inventory has no creatives; the box then keeps what it last showed.
    if (inv.creatives.empty()) return;
    // The index wraps round the list, so any number is valid, even after a shorter list was
    // loaded: index 7 of 3 creatives shows number 1.
    const AdCreative& c = inv.creatives[index % inv.creatives.size()];
    box.get_component<Image>()->color = c.color;
    if (GameObject* t = box.child("Title")) t->get_component<Text>()->text = c.title;
    if (GameObject* t = box.child("Text")) t->get_component<Text>()->text = c.text;
}

void place(GameObject& o, int position, Vec2 size) {
    auto* r = o.get_component<UIRect>();
    // With the pivot equal to the anchor, the box's own corner or edge lies on the matching one of
    // its parent, which keeps the box inside: bottom right is {1, 0} for both. As the two anchors
    // coincide, size_delta is the full size.
    r->anchor_min = r->anchor_max = r->pivot = anchor_of(position);
    r->size_delta = size;
}

// Rounds up, so a countdown reads 0 only when no frames are left: 90 frames give (90 + 59) / 60 =
// 2, and 1 frame gives 1.
int seconds_left(std::uint64_t frames) { return static_cast<int>((frames + kFramesPerSecond - 1) / kFramesPerSecond); }

}  // namespace

// Builds the widgets on the first call and returns the same root afterwards. draw() finds them
// again by child name, so a name changed here must change there too.
GameObject& MobileAds::overlay() {
    GameObject& root = object();
    if (overlay_built_) return root;
    overlay_built_ = true;
    Engine& e = engine();
    const Vec2 banner{AdSize::banner().width * kPoint, AdSize::banner().height * kPoint};
    const Vec2 rect{AdSize::medium_rectangle().width * kPoint, AdSize::medium_rectangle().height * kPoint};

    GameObject& b = make_panel(e, root, "Banner", WidgetPlace::at({0.5f, 1}, banner), {});
    // The click is bound by component and operation name, with the ad's kind as an integer
    // argument.
    add_click(b, root, "MobileAds", "AdClicked", Value(static_cast<std::int32_t>(AdKind::banner)));
    build_creative(e, b, 26, 18, true);

    GameObject& r = make_panel(e, root, "Rectangle", WidgetPlace::at({0.5f, 0.5f}, rect), {});
    add_click(r, root, "MobileAds", "AdClicked", Value(static_cast<std::int32_t>(AdKind::rectangle)));
    build_creative(e, r, 34, 22, true);

    GameObject& full = make_panel(e, root, "FullScreen", WidgetPlace::fill(), kScrim);
    GameObject& creative = make_panel(e, full, "Creative", WidgetPlace::at({0.5f, 0.5f}, {900, 460}, {0, -10}), {}, "rounded");
    // Interstitials and rewarded videos share this panel. The kind given here is only a
    // placeholder, which draw() overwrites with that of the ad being shown.
    add_click(creative, root, "MobileAds", "AdClicked", Value(static_cast<std::int32_t>(AdKind::interstitial)));
    build_creative(e, creative, 56, 30, true);
    make_label(e, full, "Countdown", WidgetPlace::at({0.5f, 1}, {900, 50}, {0, -40}), "", 28, {1, 1, 1, 0.9f});
    make_button(e, full, "CloseButton", WidgetPlace::at({1, 1}, {150, 56}, {-24, -24}, {1, 1}), "Close", kCloseColor, root,
                "MobileAds", "CloseButton");

    GameObject& toast = make_panel(e, root, "Toast", WidgetPlace::at({0.5f, 0}, {900, 64}, {0, 60}, {0.5f, 0}),
                                   {0.1f, 0.1f, 0.1f, 0.85f}, "rounded");
    toast.get_component<Image>()->raycast_target = false;
    make_label(e, toast, "Text", WidgetPlace::fill(12), "", 24);

    // Everything starts hidden; draw() switches on what is needed.
    for (const char* name : {"Banner", "Rectangle", "FullScreen", "Toast"}) root.child(name)->set_active(false);
    return root;
}

void MobileAds::draw() {
    // A full-screen ad is redrawn on every call because its countdown moves. Banners and toasts
    // are redrawn only when drawn_dirty_ is set, so code that changes them must set it.
    if (!drawn_dirty_ && !shown_) return;
    drawn_dirty_ = false;
    GameObject& root = overlay();
    const AdInventory& inv = ad_inventory(engine());

    for (auto [name, kind] : {std::pair{"Banner", AdKind::banner}, std::pair{"Rectangle", AdKind::rectangle}}) {
        GameObject& drawn = *root.child(name);
        // One widget serves each kind, so at most one banner and one rectangle are drawn; a null
        // view hides the widget.
        BannerView* view = on_screen(kind);
        drawn.set_active(view != nullptr);
        if (!view) continue;
        place(drawn, view->position_, {view->size_.width * kPoint, view->size_.height * kPoint});
        show_creative(drawn, inv, view->creative_);
    }

    GameObject& full = *root.child("FullScreen");
    full.set_active(shown_ != nullptr);
    if (shown_) {
        GameObject& creative = *full.child("Creative");
        show_creative(creative, inv, shown_->creative_);
        // Changes the click entry that overlay() added, which must therefore still be the first.
        creative.get_component<Button>()->on_click.front().argument = Value(static_cast<std::int32_t>(shown_->kind()));
        const AdKindInventory& k = inv.of(shown_->kind());
        const std::uint64_t since = frame_ - shown_->shown_frame_;
        std::string countdown;
        // Stays true for a rewarded video, which may be closed at any time, at the price of the
        // reward.
        bool closable = true;
        if (shown_->kind() == AdKind::interstitial) {
            const auto wait = static_cast<std::uint64_t>(k.close_button_frames);
            // With 90 frames to wait, the text says 2 at frame 0 and 1 from frame 30; at frame 90
            // the button appears. The unsigned wait - since is worked out only while the wait is
            // the larger.
            closable = since >= wait;
            countdown = closable ? "Advertisement" : fmt::format("Advertisement: close in {}", seconds_left(wait - since));
        } else {
            const auto video = static_cast<std::uint64_t>(k.video_frames);
            // A rewarded_frame_ of 0 means that the reward has not been earned yet. The remaining
            // time is held at 0 once the video has run its length, since the unsigned subtraction
            // would otherwise wrap to a huge number.
            countdown = shown_->rewarded_frame_ != 0
                            ? fmt::format("Reward earned: {} {}", k.reward_amount, k.reward_type)
                            : fmt::format("Reward in {} s (closing now earns nothing)", seconds_left(video > since ? video - since : 0));
        }
        full.child("Countdown")->get_component<Text>()->text = countdown;
        full.child("CloseButton")->set_active(closable);
    }

    GameObject& toast = *root.child("Toast");
    // A toast_until_ of 0 means no toast. The time is not compared here, so the toast stays up
    // until the field is cleared and a redraw follows.
    toast.set_active(toast_until_ != 0);
    // Only the newest toast is shown.
    if (toast_until_ != 0 && !toasts_.empty()) toast.child("Text")->get_component<Text>()->text = toasts_.back();
}

}  // namespace kerb
