#pragma once
// The ad service: the one object through which the game talks to the ads network. It lives on
// an object of the first scene and survives every later load; it owns at most one banner, one
// medium rectangle, one interstitial and one rewarded video, builds every request (the
// personalisation extra "npa", the child-directed tag, the test device), turns each network
// event into a log line (some into a reload or a time-scale restore) and passes a video's
// reward on to whoever listens. When its scene starts it runs the consent flow: the terms of
// service until they are accepted, then the network's start and the next scene.
//
// The network raises its events on its own thread. Handlers that touch game state hand their
// work to the main thread (`MobileAds::execute_in_update`); the rest only write the log, which
// is safe from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.hpp"
#include "engine/task.hpp"
#include "engine/value.hpp"
#include "game/ads/ads_access.hpp"
#include "packages/adsdk/mobile_ads.hpp"

namespace kerb {

class Scene;

class AdsPluginScript : public Behaviour, public AdService {
public:
    struct Statics {
        /// Personalised ads allowed: false when the program starts.
        bool userConsent = false;
    };
    /// The identifier of the one consent section.
    static constexpr const char* ADS_PERSONALIZATION_CONSENT = "Ads";
    /// The name the second network's mediation adapter goes by.
    static constexpr const char* kMediationNetwork = "Kestrel";

    /// The recorded service, found (and recorded) in the loaded scenes when there is none;
    /// nullptr, with the log line "Cannot Find Gameobject with script Attached", when none is.
    static AdsPluginScript* Instance(Engine& engine);
    /// The recorded service, or nullptr; never searches (dumps and the registry read this).
    static AdsPluginScript* recorded(Engine& engine);
    static bool& userConsent(Engine& engine);

    // Scene data.
    /// The game's privacy-policy and terms-of-service addresses (the consent dialogs' links).
    std::string privacyPolicyLink;
    std::string termAndServicesLink;
    /// Run once per reward, after the listeners added by code.
    ActionList onRewardedAdComplete;

    // The network's objects, each replaced by its kind's request.
    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedAd> rewardedAd;
    std::shared_ptr<BannerView> rectangleAdBannerView;
    /// The time scale saved when an interstitial opened (default 1).
    float currentTimeScale = 1.0f;

    /// The first service is kept across loads and recorded; a later one removes its object.
    void awake() override;
    /// The consent flow.
    void start() override;
    /// Notes scene changes, so a full-screen ad that closes in another scene restores nothing.
    void update() override;

    // The consent flow.
    /// Shows the terms-of-service dialog; its acceptance calls `TermsOfServiceDialogClosed`.
    void ShowStartUpGDPRComplince();
    /// The terms are accepted: consent marked, the network started, build position 1 loaded.
    void TermsOfServiceDialogClosed();
    /// Opens the privacy dialog (the sequence `ShowGDPRConsentDialogAndWait`); nothing while
    /// one is open.
    void ShowPrivacyDialog() override;
    Task ShowGDPRConsentDialogAndWait();

    /// Starts the network (adapter log lines when it is up) and loads a rewarded video.
    void InitializeMobileAds();
    /// One request: child-directed tag set globally, "npa" from `userConsent`, the test device.
    AdRequest CreateAdRequest();

    // Banners: each replaces the banner with a new one at its position and loads it.
    void RequestBannerTop();
    void RequestBannerBottom();
    void RequestBannerTopLeft();
    void RequestBannerTopRight() override;
    void RequestBannerBottomLeft();
    void RequestBannerBottomRight();
    void ShowBanner() override;
    void HideBanner() override;
    /// Replaces the medium rectangle with a new one at the position code (0..5) and loads it.
    void RequestRectangle(int position);
    void ShowRectangleAd();
    /// Destroys the rectangle: it must be requested again before it can show.
    void HideRectangleAd();

    void RequestInterstitial() override;
    void ShowInterstitial() override;
    bool isinterstitailaAvailable() override;
    void DestroyInterstitial();
    void CreateAndLoadRewardedAd() override;
    void ShowRewardedAd() override;

    void add_reward_listener(const void* owner, std::function<void()> listener) override;
    void remove_reward_listener(const void* owner) override;

    // The handlers whose work runs on the main thread.
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const AdError& error);
    void HandleAdOpened();
    void HandleAdClosed();
    void HandleAdLeftApplication();
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const AdError& error);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const AdError& error);
    void HandleRewardedAdFailedToShow(const AdError& error);
    void HandleUserEarnedReward(const AdReward& reward);
    void HandleRewardedAdClosed();

private:
    void request_banner(AdPosition position);
    std::shared_ptr<BannerView> make_banner_view(AdSize size, int position, AdListener listener);
    // A listener entry that hands `work` to the main thread, if this service is still there.
    std::function<void()> on_main(void (AdsPluginScript::*work)());
    std::function<void(const AdError&)> on_main(void (AdsPluginScript::*work)(const AdError&));
    // A listener entry that only writes `line` (on the network's thread).
    std::function<void()> direct(std::string line);
    std::function<void(const AdError&)> direct_with_message(std::string prefix);
    void note_scene_change();
    // The stored answer of the privacy dialog, honoured at start-up.
    bool refused_personalisation() const;

    std::vector<std::pair<const void*, std::function<void()>>> reward_listeners_;
    bool duplicate_ = false;
    bool privacy_open_ = false;
    // Scene changes seen so far, and the scene (and count) the shown interstitial was shown in.
    // A scene is only ever compared while the count is unchanged, so a new scene at an old
    // one's address cannot pass for it.
    std::uint64_t scene_changes_ = 0;
    std::uint64_t shown_changes_ = 0;
    const Scene* shown_scene_ = nullptr;
    const Scene* last_scene_ = nullptr;
    const Scene* home_scene_ = nullptr;  // the scene it was made in
};

}  // namespace kerb
