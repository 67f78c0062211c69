#pragma once
// The simulated mobile ads network: initialisation with an adapter status map, banner views
// and medium rectangles at six positions, interstitials and rewarded videos, a global request
// configuration, requests with extras and test devices, and the consent flag of a second
// network's mediation adapter. It serves house ads from the inventory (ad_inventory.hpp) and
// draws them on a UI canvas of its own, kept across scene loads.
//
// Like a real SDK it raises every ad event on a callback thread of its own; a listener hands
// work that touches game state to the main thread with `MobileAds::execute_in_update`. The
// network is deterministic so that scenarios replay: a load answers a set number of frames
// after it was asked for, fills by a draw from a generator seeded from the game's random
// source, and (in lockstep, the default) each batch of events has run on the callback thread
// before the frame goes on. In a scripted run a full-screen ad closes by itself after its
// frames unless held; the player's own runs close it with its close button.
//
// Everything but the listeners runs on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/random.hpp"
#include "engine/ref.hpp"
#include "packages/adsdk/ad_inventory.hpp"
#include "packages/adsdk/callback_thread.hpp"

namespace kerb {

class Text;

/// Where a banner view or rectangle sits on the screen: the network's six position codes.
enum class AdPosition : int { top = 0, bottom = 1, top_left = 2, top_right = 3, bottom_left = 4, bottom_right = 5 };

/// An ad's size in screen points.
struct AdSize {
    int width = 320, height = 50;
    /// The standard banner, 320 x 50.
    static constexpr AdSize banner() { return {320, 50}; }
    /// The medium rectangle, 300 x 250.
    static constexpr AdSize medium_rectangle() { return {300, 250}; }
};

/// Why a load or a show failed: the network's code and message.
struct AdError {
    int code = 0;
    std::string message;
};

/// What a rewarded video pays.
struct AdReward {
    double amount = 0;
    std::string type;
};

/// The child-directed treatment tag of the global request configuration.
enum class ChildDirectedTag { unspecified, yes, no };

/// Settings applied to every later request.
struct RequestConfiguration {
    ChildDirectedTag tag_for_child_directed_treatment = ChildDirectedTag::unspecified;
};

/// One ad request: extras (such as "npa") and test devices. Made with `AdRequest::Builder`.
class AdRequest {
public:
    class Builder;
    const std::map<std::string, std::string>& extras() const { return extras_; }
    const std::vector<std::string>& test_devices() const { return test_devices_; }

private:
    std::map<std::string, std::string> extras_;
    std::vector<std::string> test_devices_;
};

class AdRequest::Builder {
public:
    Builder& add_extra(std::string key, std::string value) {
        request_.extras_[std::move(key)] = std::move(value);
        return *this;
    }
    Builder& add_test_device(std::string id) {
        request_.test_devices_.push_back(std::move(id));
        return *this;
    }
    AdRequest build() const { return request_; }

private:
    AdRequest request_;
};

/// A request as the network received it, kept for tests and scenarios.
struct RequestRecord {
    AdKind kind = AdKind::banner;
    std::string unit_id;
    std::map<std::string, std::string> extras;
    std::vector<std::string> test_devices;
    /// The global configuration's tag when the request arrived.
    ChildDirectedTag child_directed = ChildDirectedTag::unspecified;
    /// Banner views only: the position code; -1 for full-screen ads.
    int position = -1;
    /// The network's frame count when it arrived.
    std::uint64_t frame = 0;
};

/// The listeners of one ad, called on the network's callback thread. Any may be empty.
struct AdListener {
    std::function<void()> on_loaded;
    std::function<void(const AdError&)> on_failed_to_load;
    std::function<void()> on_opening;
    std::function<void()> on_closed;
    std::function<void()> on_left_application;
    /// Rewarded ads only.
    std::function<void(const AdError&)> on_failed_to_show;
    std::function<void(const AdReward&)> on_user_earned_reward;
};

/// Initialisation's answer: each adapter's name and state, in the inventory's order.
using AdapterStatusMap = std::vector<std::pair<std::string, AdapterState>>;

/// The consent flag of a mediation adapter of another network.
struct MediationAdapter {
    std::string network;
    /// Unset until the game sets it.
    std::optional<bool> has_user_consent;
    void set_has_user_consent(bool consent) { has_user_consent = consent; }
};

class MobileAds;

/// One ad of the network. Owned by whoever created it; the network only keeps track of it.
/// Main thread only. Once destroyed (or once its network is gone) every call does nothing.
class Ad {
public:
    enum class Status { idle, loading, loaded, failed, showing, closed, destroyed };

    Ad(MobileAds& network, AdKind kind, std::string unit_id, AdSize size, int position);
    ~Ad();
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;

    AdKind kind() const { return kind_; }
    const std::string& unit_id() const { return unit_id_; }
    Status status() const { return status_; }
    /// Loaded and ready to show (full-screen ads: not shown yet).
    bool is_loaded() const { return status_ == Status::loaded; }
    bool destroyed() const { return status_ == Status::destroyed; }

    /// The listeners; set them before `load`.
    void set_listener(AdListener listener) { listener_ = std::move(listener); }
    /// Asks the network for an ad; the answer (loaded or failed to load) comes later. A load
    /// while one is under way, or of a destroyed ad, does nothing.
    void load(const AdRequest& request);
    /// Takes the ad off the screen for good; no more events.
    void destroy();

protected:
    friend class MobileAds;
    MobileAds* network() const;
    void set_hidden(bool hidden);
    Ref<MobileAds> network_;
    AdKind kind_;
    std::string unit_id_;
    AdSize size_;
    int position_;
    Status status_ = Status::idle;
    AdListener listener_;
    // The answer of the load under way, due at `due_frame`.
    std::uint64_t due_frame_ = 0;
    std::optional<AdError> load_error_;
    std::size_t creative_ = 0;
    // Banner views: shown on screen once loaded unless hidden.
    bool hidden_ = false;
    // Full-screen ads on screen.
    std::uint64_t shown_frame_ = 0;
    std::uint64_t rewarded_frame_ = 0;  // 0 until the reward
};

/// A banner view or medium rectangle at one of the six positions.
class BannerView : public Ad {
public:
    BannerView(MobileAds& network, std::string unit_id, AdSize size, AdPosition position)
        : Ad(network, size.height > AdSize::banner().height ? AdKind::rectangle : AdKind::banner, std::move(unit_id), size,
             static_cast<int>(position)) {}
    /// Shows / hides the view (a loaded view shows unless hidden).
    void show() { set_hidden(false); }
    void hide() { set_hidden(true); }
    bool on_screen() const { return status_ == Status::loaded && !hidden_; }
    AdPosition position() const { return static_cast<AdPosition>(position_); }
    AdSize size() const { return size_; }
};

/// A full-screen ad with a close button after a short countdown.
class InterstitialAd : public Ad {
public:
    InterstitialAd(MobileAds& network, std::string unit_id) : Ad(network, AdKind::interstitial, std::move(unit_id), {}, -1) {}
    /// Shows it when loaded (and no other full-screen ad is up); otherwise nothing.
    void show();
};

/// A full-screen video that pays a reward when watched to its end; closed earlier it pays
/// nothing.
class RewardedAd : public Ad {
public:
    RewardedAd(MobileAds& network, std::string unit_id) : Ad(network, AdKind::rewarded, std::move(unit_id), {}, -1) {}
    /// Shows it when loaded; a show the network cannot honour answers with failed to show.
    void show();
};

/// The network. One per engine, on an object of its own kept across scene loads ("MobileAds"),
/// made on first use by `of`.
class MobileAds : public Behaviour {
public:
    struct Statics {
        Ref<MobileAds> instance;
        bool scripted = true;
    };
    /// Whether networks of this engine run scripted (see `set_scripted`); default true. The
    /// desktop player's own play sets false before the game starts.
    static void set_scripted_runs(Engine& engine, bool scripted);
    /// The engine's network, made (with its object) when there is none.
    static MobileAds& of(Engine& engine);
    /// The engine's network, or nullptr when none was made.
    static MobileAds* find(Engine& engine);

    /// How loads fill: by the inventory's fill rate, always, or never.
    enum class Fill { inventory, always, never };

    // The SDK's own operations.
    /// Starts the network; `on_complete` gets the adapter status map on the callback thread
    /// at the next frame.
    void initialize(std::function<void(const AdapterStatusMap&)> on_complete);
    bool initialized() const { return initialized_; }
    /// The iOS-only option that pauses the app while it is in the background (recorded only).
    void set_ios_app_pause_on_background(bool pause) { ios_app_pause_ = pause; }
    bool ios_app_pause_on_background() const { return ios_app_pause_; }
    void set_request_configuration(const RequestConfiguration& configuration) { configuration_ = configuration; }
    const RequestConfiguration& request_configuration() const { return configuration_; }
    /// The mediation adapter of `network`, made on first use.
    MediationAdapter& mediation_adapter(std::string_view network);
    /// Hands `work` to the main thread: it runs during a later frame update (the engine's
    /// main-thread queue). Safe from any thread.
    void execute_in_update(std::function<void()> work);

    // Making ads.
    std::shared_ptr<BannerView> create_banner(std::string unit_id, AdSize size, AdPosition position);
    std::shared_ptr<InterstitialAd> create_interstitial(std::string unit_id);
    std::shared_ptr<RewardedAd> create_rewarded(std::string unit_id);

    /// Every request received, oldest first.
    const std::vector<RequestRecord>& requests() const { return requests_; }
    /// The full-screen ad on screen, or nullptr.
    Ad* shown() const { return shown_; }
    /// The banner view of that kind on screen (the latest made), or nullptr.
    BannerView* on_screen(AdKind kind) const;
    /// The network's frame count: one per update.
    std::uint64_t frame_count() const { return frame_; }

    /// The operating system's long toast: a notice at the bottom of the screen for a while.
    void show_toast(std::string text);
    const std::vector<std::string>& toasts() const { return toasts_; }

    // Driving it (scenarios, tests, the desktop player).
    void set_fill(Fill fill) { fill_ = fill; }
    Fill fill() const { return fill_; }
    /// The next load of `kind` fails with `code` (its message from the inventory).
    void fail_next_load(AdKind kind, int code) { forced_failure_[static_cast<int>(kind)] = code; }
    /// The next rewarded show fails with `code`.
    void fail_next_show(int code) { forced_show_failure_ = code; }
    /// While held, a shown full-screen ad stays up in a scripted run (default false).
    void set_hold(bool hold) { hold_ = hold; }
    bool hold() const { return hold_; }
    /// Scripted runs close full-screen ads by themselves (default true); the player's runs
    /// wait for the close button.
    void set_scripted(bool scripted);
    bool scripted() const { return scripted_; }
    /// In lockstep (default) each batch of events has run on the callback thread before the
    /// network returns to the caller; otherwise they run whenever the thread gets to them.
    void set_lockstep(bool lockstep) { lockstep_ = lockstep; }
    /// Blocks until every event raised so far has run on the callback thread (main thread only).
    void wait_for_events() { thread_.wait_idle(); }
    /// Closes the shown full-screen ad now (a rewarded video before its end pays nothing).
    /// False when none is shown.
    bool close_shown();
    /// Plays the shown rewarded video to its end (the reward), then closes it; closes an
    /// interstitial. False when none is shown.
    bool finish_shown();
    /// The player taps the ad of `kind` on screen: opening, leaving the application, and for
    /// banner views closed when the player comes back. False when none is on screen.
    bool click(AdKind kind);

    // Buttons of the drawn ads.
    /// The close button of the full-screen ad (shown once its countdown allows).
    void CloseButton();
    /// A tap on the drawn ad: its kind's code as the argument.
    void AdClicked(int kind);

    /// Loads that are due answer, shown ads count down, and the drawing follows.
    void update() override;
    void on_destroy() override;

private:
    friend class Ad;
    friend class InterstitialAd;
    friend class RewardedAd;
    // Raises an event on the callback thread (waiting for it in lockstep).
    void raise(std::function<void()> event);
    void request_received(Ad& ad, const AdRequest& request);
    void forget(Ad& ad);
    void open_full_screen(Ad& ad);
    void end_full_screen();
    void pay_reward(Ad& ad);
    void answer_load(Ad& ad);
    void draw();
    GameObject& overlay();

    CallbackThread thread_;
    Random random_;
    bool random_seeded_ = false;
    std::vector<Ad*> ads_;  // live ads, in creation order
    Ad* shown_ = nullptr;
    std::vector<RequestRecord> requests_;
    std::vector<std::unique_ptr<MediationAdapter>> adapters_;
    RequestConfiguration configuration_;
    std::vector<std::string> toasts_;
    std::uint64_t toast_until_ = 0;
    std::uint64_t frame_ = 0;
    std::optional<std::function<void(const AdapterStatusMap&)>> init_pending_;
    std::optional<int> forced_failure_[4];
    std::optional<int> forced_show_failure_;
    std::size_t next_creative_ = 0;
    Fill fill_ = Fill::inventory;
    bool initialized_ = false;
    bool ios_app_pause_ = false;
    bool hold_ = false;
    bool scripted_ = true;
    bool lockstep_ = true;
    bool drawn_dirty_ = true;
    bool overlay_built_ = false;
};

}  // namespace kerb
