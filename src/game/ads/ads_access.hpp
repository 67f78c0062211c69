#pragma once
// How the game's screens reach the ad service. The service is a behaviour kept across scene
// loads; until it exists (or when a build runs without it) every request finds none and the
// caller goes on without an ad.

#include <functional>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Engine;

/// What the game's screens ask of the ad service. Every call returns at once; an ad is shown
/// (or not) later. The service behaviour implements all of it; menus, the garage and the level
/// screens see only this face of it. The defaults do nothing, so a test double overrides only
/// what its test watches.
class AdService {
public:
    virtual ~AdService() = default;
    /// Replaces the interstitial with a new one and starts loading it.
    virtual void RequestInterstitial() {}
    /// Shows the interstitial if it is loaded; otherwise logs that it is not ready.
    virtual void ShowInterstitial() {}
    /// Whether the current interstitial is loaded (false when there is none).
    virtual bool isinterstitailaAvailable() { return false; }
    /// Creates a new rewarded video and starts loading it.
    virtual void CreateAndLoadRewardedAd() {}
    /// Shows the rewarded video if loaded; otherwise tells the player and loads a new one.
    virtual void ShowRewardedAd() {}
    /// Replaces the banner with a new one at the top right and loads it (shown once loaded).
    virtual void RequestBannerTopRight() {}
    /// Shows / hides the current banner; nothing when there is none.
    virtual void ShowBanner() {}
    virtual void HideBanner() {}
    /// Opens the privacy consent dialog.
    virtual void ShowPrivacyDialog() {}
    /// Adds a listener of the reward event, keyed by its owner (usually the listening
    /// component); it is called on the main thread once per reward the player earns, never for
    /// a video closed early. Adding under a key already present replaces that listener.
    virtual void add_reward_listener(const void* /*owner*/, std::function<void()> /*listener*/) {}
    /// Removes the listener added under `owner`; nothing when there is none.
    virtual void remove_reward_listener(const void* /*owner*/) {}
};

/// Kept for the level screens, which only ever show interstitials.
using InterstitialService = AdService;

/// The engine-wide slot of the ad service.
class AdsAccess {
public:
    struct Statics {
        /// The ad service component (an AdService); empty when there is none.
        Ref<Component> service;
    };
    /// The ad service of this engine, or nullptr when there is none (yet) or it was destroyed.
    static AdService* Instance(Engine& engine);
    /// Records the ad service; the service calls this when it is created.
    static void set_instance(Engine& engine, Component* service);
};

/// Asks the ad service for an interstitial; without a service nothing happens.
void show_interstitial(Engine& engine);

}  // namespace kerb
