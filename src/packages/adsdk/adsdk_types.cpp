/*
 * Binds the strings "CloseButton" and "AdClicked" to MobileAds methods, so callers can invoke them
 * by name.
 */
#include "packages/adsdk/adsdk_types.hpp"

#include "engine/registry.hpp"
#include "packages/adsdk/mobile_ads.hpp"

namespace kerb {

void register_adsdk_types(TypeRegistry& r) {
    r.add<MobileAds, Behaviour>("MobileAds")
        .op("CloseButton", &MobileAds::CloseButton)
        .op("AdClicked", &MobileAds::AdClicked);
}

}  // namespace kerb
