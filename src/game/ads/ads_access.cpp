#include "game/ads/ads_access.hpp"

#include "engine/engine.hpp"

namespace kerb {

AdService* AdsAccess::Instance(Engine& engine) {
    Component* c = engine.statics<Statics>().service.get();
    return c ? dynamic_cast<AdService*>(c) : nullptr;
}

void AdsAccess::set_instance(Engine& engine, Component* service) {
    engine.statics<Statics>().service = service ? ref(service) : Ref<Component>();
}

void show_interstitial(Engine& engine) {
    if (AdService* ads = AdsAccess::Instance(engine)) ads->ShowInterstitial();
}

}  // namespace kerb
