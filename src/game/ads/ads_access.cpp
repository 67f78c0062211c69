/*
 * Reaches the ad service through one engine-wide slot: an empty slot triggers a search, and what
 * is found is recorded for later calls. Callers get null when the search fails too.
 */
#include "game/ads/ads_access.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_plugin_script.hpp"

namespace kerb {

AdService* AdsAccess::Instance(Engine& engine) {
    // An occupied slot ends the lookup here, even if the cast yields null.
    if (Component* c = engine.statics<Statics>().service.get()) return dynamic_cast<AdService*>(c);
    if (auto* found = engine.find_object_of_type<AdsPluginScript>()) {
        set_instance(engine, found);
        return found;
    }
    engine.log().write("Cannot Find Gameobject with script Attached");
    return nullptr;
}

void AdsAccess::set_instance(Engine& engine, Component* service) {
    engine.statics<Statics>().service = service ? ref(service) : Ref<Component>();
}

void show_interstitial(Engine& engine) {
    if (AdService* ads = AdsAccess::Instance(engine)) ads->ShowInterstitial();
}

}  // namespace kerb
