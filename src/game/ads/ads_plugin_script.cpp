/*
 * Runs the game's ads from one component that outlives scene loads: awake() claims the engine-wide
 * slot, start() shows the terms dialog or passes it by, and TermsOfServiceDialogClosed() settles
 * consent, starts the network and loads the next scene. An ad request makes the ad object,
 * attaches its listener, then loads it with CreateAdRequest(), which reads the shared consent
 * flag. Events come back through on_main(), which hands a Handle method to the main thread, or
 * through direct(), which only logs. Interstitials also save the time scale on opening and restore
 * it on closing if the scene is unchanged.
 */
#include "game/ads/ads_plugin_script.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "game/ads/medaition_setting.hpp"
#include "packages/consent/consent_dialog.hpp"

namespace kerb {

namespace {

constexpr const char* kSectionTitle = "Ads Personalization";
constexpr const char* kSectionDescription =
    "When enabled, you'll see ads that are more relevant to you. Otherwise, you will still receive ads, but they will no "
    "longer be tailored toward you.";

// The partners' privacy policies, fixed at build time; the game's own comes from the scene.
constexpr const char* kNetworkPolicy = "https://ads.kerbside.example/privacy";
constexpr const char* kMediationPolicy = "https://kestrel-ads.example/privacy";
constexpr const char* kThirdNetworkPolicy = "https://wren-exchange.example/privacy";
constexpr const char* kAnalyticsPolicy = "https://beacon-analytics.example/privacy";

}  // namespace

// ---- the one service ----

AdsPluginScript* AdsPluginScript::Instance(Engine& engine) { return dynamic_cast<AdsPluginScript*>(AdsAccess::Instance(engine)); }

// The cast gives null both for an empty slot and for a recorded component of another type.
AdsPluginScript* AdsPluginScript::recorded(Engine& engine) {
    return dynamic_cast<AdsPluginScript*>(engine.statics<AdsAccess::Statics>().service.get());
}

// Hands out a reference into the engine's statics, so callers assign through it and the flag
// belongs to the engine, not to one component.
bool& AdsPluginScript::userConsent(Engine& engine) { return engine.statics<Statics>().userConsent; }

void AdsPluginScript::awake() {
    Component* recorded = engine().statics<AdsAccess::Statics>().service.get();
    if (!recorded) {
        engine().dont_destroy_on_load(object());
        AdsAccess::set_instance(engine(), this);
    } else if (recorded != this) {
        // Makes start() return at once should it still run on this copy, so a second consent flow
        // cannot begin.
        duplicate_ = true;
        engine().destroy(object());
    }
    // Both begin at the current scene, so the first check in note_scene_change() counts nothing
    // unless a load has happened since.
    last_scene_ = home_scene_ = engine().active_scene();
}

void AdsPluginScript::start() {
    if (duplicate_) return;
    // The first scene was left before it ever ran a frame (a script that loads a level at
    // once): its consent flow does not follow the player into another scene, and without it
    // no ad is ever requested.
    if (engine().active_scene() != home_scene_) return;
    // Only accepted terms skip the dialog: a player who quit while it was up sees it again.
    if (terms_accepted(engine().prefs()))
        TermsOfServiceDialogClosed();
    else
        ShowStartUpGDPRComplince();
}

void AdsPluginScript::update() { note_scene_change(); }

// Repeated calls in one scene count a change once, because the first call stores the new scene.
// That is why the interstitial code may call it ahead of update().
void AdsPluginScript::note_scene_change() {
    const Scene* now = engine().active_scene();
    if (now != last_scene_) {
        last_scene_ = now;
        ++scene_changes_;
    }
}

// ---- consent ----

bool AdsPluginScript::refused_personalisation() const {
    // Only a stored no is a refusal; with any other state TermsOfServiceDialogClosed() sets the
    // consent flag to true.
    return stored_consent(engine().prefs(), ADS_PERSONALIZATION_CONSENT) == ConsentState::no;
}

void AdsPluginScript::ShowStartUpGDPRComplince() {
    ConsentDialog::show(engine(), ConsentForm::terms_of_service(termAndServicesLink, privacyPolicyLink),
                        [self = ref(this)] {
                            // The callback runs later, when this component may be gone, so it
                            // holds a Ref and tests it instead of capturing a bare pointer.
                            if (self) self->TermsOfServiceDialogClosed();
                        });
    engine().prefs().set_int("GDPRShown", 1);
}

// Consent must be settled before InitializeMobileAds(), which requests a rewarded video at once;
// that request takes its "npa" value from the flag set here.
void AdsPluginScript::TermsOfServiceDialogClosed() {
    engine().log().write("Accepted Terms of Service");
    // A refusal given in the privacy dialog stays a refusal across runs.
    if (refused_personalisation()) {
        userConsent(engine()) = false;
        MobileAds::of(engine()).mediation_adapter(kMediationNetwork).set_has_user_consent(false);
    } else {
        userConsent(engine()) = true;
    }
    InitializeMobileAds();
    engine().load_scene(1);
}

void AdsPluginScript::ShowPrivacyDialog() {
    // The coroutine sets the flag when it starts and clears it once the dialog closes, so calls in
    // between do not stack a second dialog.
    if (privacy_open_) return;
    start_coroutine(ShowGDPRConsentDialogAndWait());
}

Task AdsPluginScript::ShowGDPRConsentDialogAndWait() {
    privacy_open_ = true;
    ConsentForm form = ConsentForm::consent();
    // The identifier is also the key read back below and by refused_personalisation(); the three
    // must agree or the answer is not found.
    form.add_section({ADS_PERSONALIZATION_CONSENT, kSectionTitle, kSectionDescription, true});
    form.add_privacy_policy_links({{"Kerbside Ads", kNetworkPolicy},
                                   {"Kestrel Ads", kMediationPolicy},
                                   {"Kerbside", privacyPolicyLink},
                                   {"Wren Exchange", kThirdNetworkPolicy},
                                   {"Beacon Analytics", kAnalyticsPolicy}});
    ConsentDialog& dialog = ConsentDialog::show(engine(), std::move(form));
    // Suspends until the dialog is closed; the stored answer is read only afterwards, since before
    // that it could be the previous one.
    co_await wait_until_closed(ref(&dialog));
    privacy_open_ = false;
    // Here anything but a stored yes counts as no, which is stricter than the start-up check,
    // where only a stored no refuses.
    const bool yes = stored_consent(engine().prefs(), ADS_PERSONALIZATION_CONSENT) == ConsentState::yes;
    // Takes effect with the next CreateAdRequest(); ads already requested keep the "npa" value
    // they were built with.
    userConsent(engine()) = yes;
    MobileAds::of(engine()).mediation_adapter(kMediationNetwork).set_has_user_consent(yes);
}

// ---- the network ----

void AdsPluginScript::InitializeMobileAds() {
    MobileAds& ads = MobileAds::of(engine());
    ads.set_ios_app_pause_on_background(true);
    // The callback captures the engine rather than this, so it does not depend on the component
    // still existing when the adapters report.
    Engine* e = &engine();
    // Runs on the network's thread and only writes the log.
    ads.initialize([e](const AdapterStatusMap& adapters) {
        for (const auto& [name, state] : adapters) {
            if (state == AdapterState::not_ready) e->log().write(fmt::format("Adapter: {} not ready.", name));
            if (state == AdapterState::ready) e->log().write(fmt::format("Adapter: {} is initialized.", name));
        }
    });
    CreateAndLoadRewardedAd();
}

AdRequest AdsPluginScript::CreateAdRequest() {
    RequestConfiguration configuration;
    configuration.tag_for_child_directed_treatment = ChildDirectedTag::yes;
    // Set again before every request is built, so the child-directed tag is in place by the time
    // the caller loads the ad.
    MobileAds::of(engine()).set_request_configuration(configuration);
    // The extra is the inverse of the flag: consent true sends "0", consent false sends "1",
    // meaning non-personalised ads.
    return AdRequest::Builder()
        .add_extra("npa", userConsent(engine()) ? "0" : "1")
        .add_test_device(std::string(MedaitionSetting::testAdDeviceId))
        .build();
}

// Works in two stages: the returned function runs on the network's thread and only queues the
// inner one, which runs in the main thread's update. The Ref is resolved there, so an event
// arriving after the service was destroyed is dropped.
std::function<void()> AdsPluginScript::on_main(void (AdsPluginScript::*work)()) {
    MobileAds* ads = &MobileAds::of(engine());
    return [ads, self = ref(this), work] {
        ads->execute_in_update([self, work] {
            if (AdsPluginScript* s = self.get()) (s->*work)();
        });
    };
}

std::function<void(const AdError&)> AdsPluginScript::on_main(void (AdsPluginScript::*work)(const AdError&)) {
    MobileAds* ads = &MobileAds::of(engine());
    return [ads, self = ref(this), work](const AdError& error) {
        // The error is captured by value, because the reference passed to the listener need not
        // outlive the event while the work waits in the queue.
        ads->execute_in_update([self, work, error] {
            if (AdsPluginScript* s = self.get()) (s->*work)(error);
        });
    };
}

// Captures the engine and its own copy of the text, not this, so the line can be written even
// after the component is gone.
std::function<void()> AdsPluginScript::direct(std::string line) {
    return [e = &engine(), line = std::move(line)] { e->log().write(line); };
}

std::function<void(const AdError&)> AdsPluginScript::direct_with_message(std::string prefix) {
    return [e = &engine(), prefix = std::move(prefix)](const AdError& error) { e->log().write(prefix + error.message); };
}

// ---- banners and the rectangle ----

std::shared_ptr<BannerView> AdsPluginScript::make_banner_view(AdSize size, int position, AdListener listener) {
    // Banners and the rectangle share this ad unit and differ in size. The position arrives as a
    // number because RequestRectangle() takes a code, so it is cast back here.
    auto view = MobileAds::of(engine()).create_banner(std::string(MedaitionSetting::bannerAdUnitId), size, static_cast<AdPosition>(position));
    view->set_listener(std::move(listener));
    return view;
}

void AdsPluginScript::request_banner(AdPosition position) {
    // The old view is destroyed explicitly before its pointer is replaced, so two banners are not
    // left on screen.
    if (bannerView) bannerView->destroy();
    AdListener l;
    l.on_loaded = on_main(&AdsPluginScript::HandleAdLoaded);
    l.on_failed_to_load = on_main(&AdsPluginScript::HandleAdFailedToLoad);
    l.on_opening = on_main(&AdsPluginScript::HandleAdOpened);
    l.on_closed = on_main(&AdsPluginScript::HandleAdClosed);
    l.on_left_application = on_main(&AdsPluginScript::HandleAdLeftApplication);
    bannerView = make_banner_view(AdSize::banner(), static_cast<int>(position), std::move(l));
    engine().log().write("**************Baner Loaded*************");
    // Loading comes last: make_banner_view() has already attached the listener, so an early event
    // still finds its handler.
    bannerView->load(CreateAdRequest());
}

void AdsPluginScript::RequestBannerTop() { request_banner(AdPosition::top); }
void AdsPluginScript::RequestBannerBottom() { request_banner(AdPosition::bottom); }
void AdsPluginScript::RequestBannerTopLeft() { request_banner(AdPosition::top_left); }
void AdsPluginScript::RequestBannerTopRight() { request_banner(AdPosition::top_right); }
void AdsPluginScript::RequestBannerBottomLeft() { request_banner(AdPosition::bottom_left); }
void AdsPluginScript::RequestBannerBottomRight() { request_banner(AdPosition::bottom_right); }

void AdsPluginScript::ShowBanner() {
    if (bannerView) bannerView->show();
}

void AdsPluginScript::HideBanner() {
    if (bannerView) bannerView->hide();
}

void AdsPluginScript::RequestRectangle(int position) {
    // A code outside the table would be a position the network does not know.
    if (position < 0 || position > 5) position = static_cast<int>(AdPosition::top);
    if (rectangleAdBannerView) rectangleAdBannerView->destroy();
    AdListener l;
    // These handlers touch no game state, so they log directly and skip the trip through the main
    // thread.
    l.on_loaded = direct("HandleAdLoaded event received");
    l.on_failed_to_load = direct_with_message("HandleFailedToReceiveAd event received with message: ");
    l.on_opening = direct("HandleAdOpened event received");
    l.on_closed = direct("HandleAdClosed event received");
    l.on_left_application = direct("HandleAdLeftApplication event received");
    rectangleAdBannerView = make_banner_view(AdSize::medium_rectangle(), position, std::move(l));
    rectangleAdBannerView->load(CreateAdRequest());
}

void AdsPluginScript::ShowRectangleAd() {
    if (rectangleAdBannerView) rectangleAdBannerView->show();
}

void AdsPluginScript::HideRectangleAd() {
    if (!rectangleAdBannerView) return;
    rectangleAdBannerView->destroy();
    // Clearing the pointer makes a later ShowRectangleAd() do nothing, whereas HideBanner() keeps
    // its view so that ShowBanner() can bring it back.
    rectangleAdBannerView.reset();
}

// ---- interstitials ----

void AdsPluginScript::RequestInterstitial() {
    // HandleInterstitialClosed() also comes through here, so the ad just watched is destroyed
    // before its successor is created.
    if (interstitial) interstitial->destroy();
    interstitial = MobileAds::of(engine()).create_interstitial(std::string(MedaitionSetting::interstitialAdUnitId));
    AdListener l;
    l.on_loaded = on_main(&AdsPluginScript::HandleInterstitialLoaded);
    l.on_failed_to_load = on_main(&AdsPluginScript::HandleInterstitialFailedToLoad);
    l.on_opening = on_main(&AdsPluginScript::HandleInterstitialOpened);
    l.on_closed = on_main(&AdsPluginScript::HandleInterstitialClosed);
    l.on_left_application = direct("HandleInterstitialLeftApplication event received");
    interstitial->set_listener(std::move(l));
    interstitial->load(CreateAdRequest());
}

void AdsPluginScript::ShowInterstitial() {
    if (interstitial && interstitial->is_loaded()) {
        // Brings the count up to date before it is recorded. If a scene was loaded but update()
        // has not run yet, a stale 2 would be stored, the next update() would make it 3, and the
        // close handler would wrongly see a scene change.
        note_scene_change();
        shown_scene_ = engine().active_scene();
        shown_changes_ = scene_changes_;
        interstitial->show();
    } else
        engine().log().write("Interstitial is not ready yet");
}

bool AdsPluginScript::isinterstitailaAvailable() { return interstitial && interstitial->is_loaded(); }

void AdsPluginScript::DestroyInterstitial() {
    if (!interstitial) return;
    interstitial->destroy();
    // With the pointer cleared, isinterstitailaAvailable() returns false and ShowInterstitial()
    // only logs until another is requested.
    interstitial.reset();
}

// ---- rewarded videos ----

void AdsPluginScript::CreateAndLoadRewardedAd() {
    // The previous video is dropped, not destroyed.
    rewardedAd = MobileAds::of(engine()).create_rewarded(std::string(MedaitionSetting::rewardedAdUnitId));
    AdListener l;
    l.on_loaded = on_main(&AdsPluginScript::HandleRewardedAdLoaded);
    l.on_failed_to_load = on_main(&AdsPluginScript::HandleRewardedAdFailedToLoad);
    l.on_opening = direct("HandleRewardedAdOpening event received");
    l.on_failed_to_show = on_main(&AdsPluginScript::HandleRewardedAdFailedToShow);
    MobileAds* ads = &MobileAds::of(engine());
    // Written out because the handler takes an AdReward, which neither on_main() overload accepts;
    // the reward is copied for the same reason as the error there.
    l.on_user_earned_reward = [ads, self = ref(this)](const AdReward& reward) {
        ads->execute_in_update([self, reward] {
            if (AdsPluginScript* s = self.get()) s->HandleUserEarnedReward(reward);
        });
    };
    l.on_closed = on_main(&AdsPluginScript::HandleRewardedAdClosed);
    rewardedAd->set_listener(std::move(l));
    rewardedAd->load(CreateAdRequest());
}

void AdsPluginScript::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->is_loaded()) {
        // No reload is needed here: the closed and failed-to-show handlers each request the next
        // video.
        rewardedAd->show();
        return;
    }
    MobileAds::of(engine()).show_toast("Sorry! no Video is available Right Now Try again Later");
    CreateAndLoadRewardedAd();
    engine().log().write("Rewarded ad is not ready yet");
}

void AdsPluginScript::add_reward_listener(const void* owner, std::function<void()> listener) {
    // Owners are compared by address and not dereferenced. Replacing in place keeps the listener's
    // position in the calling order and leaves one entry per owner.
    for (auto& [key, fn] : reward_listeners_)
        if (key == owner) return void(fn = std::move(listener));
    reward_listeners_.emplace_back(owner, std::move(listener));
}

void AdsPluginScript::remove_reward_listener(const void* owner) {
    std::erase_if(reward_listeners_, [owner](const auto& entry) { return entry.first == owner; });
}

// ---- the handlers' main-thread work ----

void AdsPluginScript::HandleAdLoaded() { engine().log().write("HandleAdLoaded event received"); }
void AdsPluginScript::HandleAdFailedToLoad(const AdError& error) {
    engine().log().write("HandleFailedToReceiveAd event received with message: " + error.message);
}
void AdsPluginScript::HandleAdOpened() { engine().log().write("HandleAdOpened event received"); }
void AdsPluginScript::HandleAdClosed() { engine().log().write("HandleAdClosed event received"); }
void AdsPluginScript::HandleAdLeftApplication() { engine().log().write("HandleAdLeftApplication event received"); }

void AdsPluginScript::HandleInterstitialLoaded() { engine().log().write("HandleInterstitialLoaded event received"); }
void AdsPluginScript::HandleInterstitialFailedToLoad(const AdError& error) {
    engine().log().write("HandleInterstitialFailedToLoad event received with message: " + error.message);
}

void AdsPluginScript::HandleInterstitialOpened() {
    engine().log().write("HandleInterstitialOpened event received");
    // Keeps whatever scale is in force, including 0 for a paused game, so that closing the ad does
    // not resume a game that was paused before it.
    currentTimeScale = engine().clock().time_scale();
}

void AdsPluginScript::HandleInterstitialClosed() {
    // Shown in another scene (the result dialogs show the ad, then load at once): the saved
    // scale belongs to the old scene, and the new one has set its own.
    note_scene_change();
    // Both tests must hold. If the ad was shown at count 4 and another scene has loaded since, the
    // count is 5 and the new scene's scale is left alone, even if its address equals the old
    // one's.
    if (engine().active_scene() == shown_scene_ && scene_changes_ == shown_changes_) engine().clock().set_time_scale(currentTimeScale);
    // Runs whether or not the scale was restored, so the next interstitial starts loading as soon
    // as this one closes.
    RequestInterstitial();
    engine().log().write("HandleInterstitialClosed event received");
}

void AdsPluginScript::HandleRewardedAdLoaded() { engine().log().write("HandleRewardedAdLoaded event received"); }
void AdsPluginScript::HandleRewardedAdFailedToLoad(const AdError& error) {
    engine().log().write("HandleRewardedAdFailedToLoad event received with message: " + error.message);
}

void AdsPluginScript::HandleRewardedAdFailedToShow(const AdError& error) {
    // A video that could not be shown is replaced at once, so a later ShowRewardedAd() has a fresh
    // one to try.
    CreateAndLoadRewardedAd();
    engine().log().write("HandleRewardedAdFailedToShow event received with message: " + error.message);
}

void AdsPluginScript::HandleUserEarnedReward(const AdReward& reward) {
    engine().log().write(fmt::format("HandleRewardedAdRewarded event received for {} {}", reward.amount, reward.type));
    // A listener may add or remove listeners: those called are the ones there now.
    const auto listeners = reward_listeners_;
    for (const auto& [owner, fn] : listeners)
        if (fn) fn();
    engine().run_actions(onRewardedAdComplete);
}

void AdsPluginScript::HandleRewardedAdClosed() {
    // Closing brings a new video whether or not a reward was earned; the reward itself is handled
    // by HandleUserEarnedReward().
    CreateAndLoadRewardedAd();
    engine().log().write("HandleRewardedAdClosed event received");
}

}  // namespace kerb
