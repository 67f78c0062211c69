#pragma once
// How the level's handlers reach the ad service. The service is a behaviour kept across scene
// loads; until it exists (or when a build runs without it) every request finds none and the
// caller goes on without an ad.

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Engine;

/// What the game asks of the ad service from its level screens.
class InterstitialService {
public:
    virtual ~InterstitialService() = default;
    /// Shows a loaded interstitial, or does nothing; returns at once either way.
    virtual void ShowInterstitial() = 0;
};

/// The engine-wide slot of the ad service.
class AdsAccess {
public:
    struct Statics {
        /// The ad service component (an InterstitialService); empty when there is none.
        Ref<Component> service;
    };
    /// The ad service of this engine, or nullptr when there is none (yet) or it was destroyed.
    static InterstitialService* Instance(Engine& engine);
    /// Records the ad service; the service calls this when it is created.
    static void set_instance(Engine& engine, Component* service);
};

/// Asks the ad service for an interstitial; without a service nothing happens.
void show_interstitial(Engine& engine);

}  // namespace kerb
