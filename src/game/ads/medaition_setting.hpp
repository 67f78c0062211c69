#pragma once
// The ad network settings fixed when the game is built: the application id, the four ad unit
// ids and the test device. The publisher number, unit numbers and device are this game's own.

#include <string_view>

namespace kerb {

/// Read-only build settings of the ads network, in the network's forms.
struct MedaitionSetting {
    /// "ca-app-pub-" + 16 digits + "~" + 10 digits. Read by no operation.
    static constexpr std::string_view appId = "ca-app-pub-7204518339620815~4181209367";
    /// "ca-app-pub-" + the same 16 digits + "/" + 10 digits: the banners and the rectangle.
    static constexpr std::string_view bannerAdUnitId = "ca-app-pub-7204518339620815/6290374815";
    static constexpr std::string_view interstitialAdUnitId = "ca-app-pub-7204518339620815/1837452960";
    static constexpr std::string_view rewardedAdUnitId = "ca-app-pub-7204518339620815/9518027364";
    /// Read by no operation.
    static constexpr std::string_view nativeAdUnitId = "ca-app-pub-7204518339620815/3061975248";
    /// 32 upper-case hexadecimal digits: added to every request.
    static constexpr std::string_view testAdDeviceId = "5F2C9A0B7E41D83C6A19F0E2B4D7C851";
};

}  // namespace kerb
