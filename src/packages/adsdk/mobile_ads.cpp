/*
 * Runs a frame-driven state machine for ads. A load fixes its outcome at once but stays loading
 * until update() reaches its due frame, which sets the status and raises the matching listener.
 * Full-screen ads share the single shown_ slot: open_full_screen fills it, and end_full_screen,
 * destroy or forget empties it. The network holds plain pointers to ads it does not own, so each
 * ad enters itself on construction and leaves on destruction. Changes to what is visible set
 * drawn_dirty_ before the next draw.
 */
#include "packages/adsdk/mobile_ads.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace kerb {

// ---- ads ----

Ad::Ad(MobileAds& network, AdKind kind, std::string unit_id, AdSize size, int position)
    : network_(ref(&network)), kind_(kind), unit_id_(std::move(unit_id)), size_(size), position_(position) {
    network.ads_.push_back(this);
}

Ad::~Ad() {
    if (MobileAds* n = network()) n->forget(*this);
}

MobileAds* Ad::network() const { return network_.get(); }

// A loaded, failed or closed ad may load again. Reloading a visible banner takes it off the screen
// until the answer, since on_screen() needs the loaded status.
void Ad::load(const AdRequest& request) {
    MobileAds* n = network();
    if (!n || status_ == Status::destroyed || status_ == Status::loading || status_ == Status::showing) return;
    n->request_received(*this, request);
}

// Raises no closed event, even for the ad on screen. The ad stays in ads_ until its destructor
// runs, but update() passes over it because it is no longer loading.
void Ad::destroy() {
    if (status_ == Status::destroyed) return;
    status_ = Status::destroyed;
    if (MobileAds* n = network()) {
        if (n->shown_ == this) n->shown_ = nullptr;
        n->drawn_dirty_ = true;
    }
}

// Leaves the load status alone, so a hidden view still loads and can be shown later without a new
// request.
void Ad::set_hidden(bool hidden) {
    hidden_ = hidden;
    if (MobileAds* n = network()) n->drawn_dirty_ = true;
}

void InterstitialAd::show() {
    MobileAds* n = network();
    if (!n || status_ != Status::loaded || n->shown_) return;
    n->open_full_screen(*this);
}

// Unlike an interstitial, which ignores a show it cannot honour, this reports the failure to the
// listener.
void RewardedAd::show() {
    MobileAds* n = network();
    if (!n || status_ == Status::destroyed || status_ == Status::showing) return;
    std::optional<int> code;
    // A forced failure outranks the real state and is used up here, even when the ad was not
    // loaded anyway.
    if (n->forced_show_failure_) {
        code = *n->forced_show_failure_;
        n->forced_show_failure_.reset();
    }
    const AdKindInventory& inv = ad_inventory(n->engine()).of(AdKind::rewarded);
    std::string message;
    if (code)
        message = inv.failure_message(*code);
    else if (status_ != Status::loaded)
        code = 0, message = "The ad is not ready to be shown.";
    else if (n->shown_)
        code = 0, message = "An ad is already showing.";
    if (code) {
        // A real network spends the ad on a failed show.
        if (status_ == Status::loaded) status_ = Status::closed;
        n->raise([f = listener_.on_failed_to_show, e = AdError{*code, message}] {
            if (f) f(e);
        });
        return;
    }
    n->open_full_screen(*this);
}

// ---- the network ----

MobileAds& MobileAds::of(Engine& engine) {
    if (MobileAds* n = find(engine)) return *n;
    GameObject& o = engine.create_object("MobileAds");
    engine.dont_destroy_on_load(o);
    o.add_component<Canvas>().sort_order = 1000;
    MobileAds& n = o.add_component<MobileAds>();
    engine.statics<Statics>().instance = ref(&n);
    // The engine-wide setting is copied once, at creation; set_scripted later changes this network
    // alone.
    n.scripted_ = engine.statics<Statics>().scripted;
    return n;
}

MobileAds* MobileAds::find(Engine& engine) { return engine.statics<Statics>().instance.get(); }

void MobileAds::set_scripted_runs(Engine& engine, bool scripted) {
    engine.statics<Statics>().scripted = scripted;
    if (MobileAds* n = find(engine)) n->scripted_ = scripted;
}

void MobileAds::set_scripted(bool scripted) { scripted_ = scripted; }

// The network counts as initialized at once, before the callback. A second call before the next
// update replaces the first callback, which then never runs.
void MobileAds::initialize(std::function<void(const AdapterStatusMap&)> on_complete) {
    initialized_ = true;
    init_pending_ = std::move(on_complete);
}

MediationAdapter& MobileAds::mediation_adapter(std::string_view network) {
    for (auto& a : adapters_)
        if (a->network == network) return *a;
    // Each adapter has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    adapters_.push_back(std::make_unique<MediationAdapter>(MediationAdapter{std::string(network), std::nullopt}));
    return *adapters_.back();
}

void MobileAds::execute_in_update(std::function<void()> work) { engine().post(std::move(work)); }

// The caller holds the only owning pointer: dropping it destroys the view, which then leaves ads_.
// The size decides the kind, so a height of 250 makes a rectangle and 50 a banner.
std::shared_ptr<BannerView> MobileAds::create_banner(std::string unit_id, AdSize size, AdPosition position) {
    return std::make_shared<BannerView>(*this, std::move(unit_id), size, position);
}

std::shared_ptr<InterstitialAd> MobileAds::create_interstitial(std::string unit_id) {
    return std::make_shared<InterstitialAd>(*this, std::move(unit_id));
}

std::shared_ptr<RewardedAd> MobileAds::create_rewarded(std::string unit_id) {
    return std::make_shared<RewardedAd>(*this, std::move(unit_id));
}

BannerView* MobileAds::on_screen(AdKind kind) const {
    for (auto it = ads_.rbegin(); it != ads_.rend(); ++it) {
        // The kind is checked before the cast because full-screen ads in the same list are not
        // BannerViews.
        if ((*it)->kind() != kind || (kind != AdKind::banner && kind != AdKind::rectangle)) continue;
        auto* view = static_cast<BannerView*>(*it);
        if (view->on_screen()) return view;
    }
    return nullptr;
}

// One deadline serves all toasts, so a new one restarts the time.
void MobileAds::show_toast(std::string text) {
    toasts_.push_back(std::move(text));
    toast_until_ = frame_ + static_cast<std::uint64_t>(ad_inventory(engine()).toast_frames);
    drawn_dirty_ = true;
}

bool MobileAds::close_shown() {
    if (!shown_) return false;
    end_full_screen();
    return true;
}

bool MobileAds::finish_shown() {
    if (!shown_) return false;
    // A zero rewarded_frame_ means not yet paid, which keeps a video that has already paid from
    // paying twice.
    if (shown_->kind() == AdKind::rewarded && shown_->rewarded_frame_ == 0) pay_reward(*shown_);
    end_full_screen();
    return true;
}

bool MobileAds::click(AdKind kind) {
    if (kind == AdKind::banner || kind == AdKind::rectangle) {
        BannerView* view = on_screen(kind);
        if (!view) return false;
        const AdListener& l = view->listener_;
        raise([f = l.on_opening] { if (f) f(); });
        raise([f = l.on_left_application] { if (f) f(); });
        raise([f = l.on_closed] { if (f) f(); });
        return true;
    }
    if (!shown_ || shown_->kind() != kind) return false;
    // Only leaving is raised here: a full-screen ad's opening and closed events come from
    // open_full_screen and end_full_screen.
    raise([f = shown_->listener_.on_left_application] { if (f) f(); });
    return true;
}

void MobileAds::CloseButton() {
    if (!shown_) return;
    const AdKindInventory& inv = ad_inventory(engine()).of(AdKind::interstitial);
    // The interstitial's button is not there before its countdown; a video's is (and pays nothing).
    if (shown_->kind() == AdKind::interstitial && frame_ < shown_->shown_frame_ + static_cast<std::uint64_t>(inv.close_button_frames))
        return;
    end_full_screen();
}

void MobileAds::AdClicked(int kind) {
    if (kind >= 0 && kind < 4) click(static_cast<AdKind>(kind));
}

// Callers capture copies of the listener functions, so an event does not depend on its ad still
// existing. In threaded lockstep the main thread waits here, so a listener that blocks on the main
// thread would hang both.
void MobileAds::raise(std::function<void()> event) {
    thread_.raise(std::move(event));
    if (lockstep_) thread_.wait_idle();
}

// The request is recorded before its outcome is chosen, so loads that fail are listed too.
void MobileAds::request_received(Ad& ad, const AdRequest& request) {
    RequestRecord r;
    r.kind = ad.kind();
    r.unit_id = ad.unit_id();
    r.extras = request.extras();
    r.test_devices = request.test_devices();
    r.child_directed = configuration_.tag_for_child_directed_treatment;
    r.position = ad.position_;
    r.frame = frame_;
    requests_.push_back(std::move(r));

    const AdInventory& all = ad_inventory(engine());
    const AdKindInventory& inv = all.of(ad.kind());
    if (!random_seeded_) {
        // A generator of its own, seeded once from the game's source: whether ads fill then
        // never shifts the game's own draws (rewards, traffic).
        random_.seed(static_cast<std::uint64_t>(engine().random().range(0, INT32_MAX)));
        random_seeded_ = true;
    }
    // The draw comes first in the expression, so each request consumes one value whatever the fill
    // mode or rate, and changing either does not shift later draws.
    const bool drawn_fill = random_.value() < inv.fill_rate || inv.fill_rate >= 1.0f;
    std::optional<int> code;
    // A forced failure beats even Fill::always and is cleared after one load of its kind.
    if (auto& forced = forced_failure_[static_cast<int>(ad.kind())]) {
        code = *forced;
        forced.reset();
    } else if (fill_ == Fill::never || (fill_ == Fill::inventory && !drawn_fill)) {
        code = inv.no_fill_code;
    }
    ad.load_error_ = code ? std::optional<AdError>(AdError{*code, inv.failure_message(*code)}) : std::nullopt;
    ad.status_ = Ad::Status::loading;
    // Asked at frame 10 with 5 load frames, the answer comes in the update that reaches frame 15.
    // Even with 0 it waits for the next update.
    ad.due_frame_ = frame_ + static_cast<std::uint64_t>(inv.load_frames);
    // One counter rotates through the creatives for all kinds: with three, successive loads get 0,
    // 1, 2, 0. The empty check avoids a modulo by zero.
    ad.creative_ = all.creatives.empty() ? 0 : next_creative_++ % all.creatives.size();
    drawn_dirty_ = true;
}

void MobileAds::forget(Ad& ad) {
    std::erase(ads_, &ad);
    if (shown_ == &ad) shown_ = nullptr;
    drawn_dirty_ = true;
}

void MobileAds::open_full_screen(Ad& ad) {
    ad.status_ = Ad::Status::showing;
    ad.shown_frame_ = frame_;
    // Clearing the last showing's reward frame lets a reloaded video pay again.
    ad.rewarded_frame_ = 0;
    shown_ = &ad;
    drawn_dirty_ = true;
    raise([f = ad.listener_.on_opening] { if (f) f(); });
    draw();
}

void MobileAds::pay_reward(Ad& ad) {
    // Frame 0 is stored as 1, since 0 stands for unpaid.
    ad.rewarded_frame_ = frame_ == 0 ? 1 : frame_;
    const AdKindInventory& inv = ad_inventory(engine()).of(AdKind::rewarded);
    raise([f = ad.listener_.on_user_earned_reward, r = AdReward{inv.reward_amount, inv.reward_type}] { if (f) f(r); });
    drawn_dirty_ = true;
}

// Needs a shown ad; callers check first. The slot and status change before the event, so a closed
// listener finds the ad already closed.
void MobileAds::end_full_screen() {
    Ad* ad = shown_;
    shown_ = nullptr;
    ad->status_ = Ad::Status::closed;
    drawn_dirty_ = true;
    raise([f = ad->listener_.on_closed] { if (f) f(); });
    draw();
}

void MobileAds::answer_load(Ad& ad) {
    if (ad.load_error_) {
        ad.status_ = Ad::Status::failed;
        raise([f = ad.listener_.on_failed_to_load, e = *ad.load_error_] { if (f) f(e); });
    } else {
        ad.status_ = Ad::Status::loaded;
        raise([f = ad.listener_.on_loaded] { if (f) f(); });
    }
    drawn_dirty_ = true;
}

void MobileAds::update() {
    ++frame_;
    if (init_pending_) {
        AdapterStatusMap status;
        for (const AdapterInfo& a : ad_inventory(engine()).adapters) status.emplace_back(a.name, a.state);
        raise([f = std::move(*init_pending_), status = std::move(status)] { if (f) f(status); });
        // Moving the callback out leaves the optional engaged, so without this reset the next
        // update would answer again.
        init_pending_.reset();
    }
    const std::vector<Ad*> ads = ads_;
    for (Ad* ad : ads)
        if (ad->status_ == Ad::Status::loading && frame_ >= ad->due_frame_) answer_load(*ad);
    if (Ad* ad = shown_) {
        const AdKindInventory& inv = ad_inventory(engine()).of(ad->kind());
        const auto auto_close = static_cast<std::uint64_t>(inv.auto_close_frames);
        if (ad->kind() == AdKind::rewarded && ad->rewarded_frame_ == 0 &&
            frame_ >= ad->shown_frame_ + static_cast<std::uint64_t>(inv.video_frames))
            pay_reward(*ad);
        // An interstitial counts from its opening, a video from its reward.
        const bool counting = ad->kind() != AdKind::rewarded || ad->rewarded_frame_ != 0;
        // With 60 video frames and 30 auto-close frames, a video opened at frame 100 pays at 160
        // and closes at 190, while an interstitial opened at 100 closes at 130. Holding or an
        // unscripted run stops only the closing, not the reward.
        const std::uint64_t from = ad->kind() == AdKind::rewarded ? ad->rewarded_frame_ : ad->shown_frame_;
        if (scripted_ && !hold_ && counting && frame_ >= from + auto_close) end_full_screen();
    }
    if (toast_until_ != 0 && frame_ >= toast_until_) {
        toast_until_ = 0;
        drawn_dirty_ = true;
    }
    draw();
}

// Queued events run before the ads are detached. Clearing each ad's network reference turns its
// later calls and its destructor into no-ops towards this object.
void MobileAds::on_destroy() {
    thread_.stop();
    for (Ad* ad : ads_) ad->network_.reset();
    ads_.clear();
    shown_ = nullptr;
}

}  // namespace kerb
