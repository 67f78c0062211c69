/*
 * Puts the ad service into the type registry, pairing a text name with a pointer to each listed
 * field, operation and class-wide value. The registry can then reach them by name, without calling
 * code that knows the C++ class.
 */
#include "game/ads/ads_types.hpp"

#include "engine/registry.hpp"
#include "game/ads/ads_plugin_script.hpp"

namespace kerb {

// The strings stand apart from the C++ identifiers: renaming a member leaves its registered name
// as it was, while editing a string changes the name that lookups have to use.
void register_ads_types(TypeRegistry& r) {
    using A = AdsPluginScript;
    // Names follow the members' own spelling, except for "instance", which is bound to `recorded`.
    r.add<A, Behaviour>("AdsPluginScript")
        .field("privacyPolicyLink", &A::privacyPolicyLink)
        .field("termAndServicesLink", &A::termAndServicesLink)
        .field("onRewardedAdComplete", &A::onRewardedAdComplete)
        .field("currentTimeScale", &A::currentTimeScale)
        .op("ShowStartUpGDPRComplince", &A::ShowStartUpGDPRComplince)
        .op("TermsOfServiceDialogClosed", &A::TermsOfServiceDialogClosed)
        .op("ShowPrivacyDialog", &A::ShowPrivacyDialog)
        .op("InitializeMobileAds", &A::InitializeMobileAds)
        .op("RequestBannerTop", &A::RequestBannerTop)
        .op("RequestBannerBottom", &A::RequestBannerBottom)
        .op("RequestBannerTopLeft", &A::RequestBannerTopLeft)
        .op("RequestBannerTopRight", &A::RequestBannerTopRight)
        .op("RequestBannerBottomLeft", &A::RequestBannerBottomLeft)
        .op("RequestBannerBottomRight", &A::RequestBannerBottomRight)
        .op("ShowBanner", &A::ShowBanner)
        .op("HideBanner", &A::HideBanner)
        .op("RequestRectangle", &A::RequestRectangle)
        .op("ShowRectangleAd", &A::ShowRectangleAd)
        .op("HideRectangleAd", &A::HideRectangleAd)
        .op("RequestInterstitial", &A::RequestInterstitial)
        .op("ShowInterstitial", &A::ShowInterstitial)
        .op("DestroyInterstitial", &A::DestroyInterstitial)
        .op("CreateAndLoadRewardedAd", &A::CreateAndLoadRewardedAd)
        .op("ShowRewardedAd", &A::ShowRewardedAd)
        .static_field("userConsent", &A::userConsent)
        .static_instance("instance", &A::recorded);
}

}  // namespace kerb
