// The ad service on the shipped first scene, set up as the game sets itself up: the consent
// flow at start-up (and the refusals and unaccepted terms it must remember), the one service
// across loads, the banner, the interstitial's hold on the clock, and rewarded videos.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "game/ads/ads_plugin_script.hpp"
#include "game/ads/medaition_setting.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "packages/consent/consent_dialog.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Each test has its own engine and picks a start: boot() with whatever prefs it wrote, or
// boot_accepted() for a service already past the terms. Nothing moves unless frames() is called,
// so the frame counts in the tests are the time limits of loads, videos and dialogs.
class AdServiceTest : public ::testing::Test {
protected:
    Engine e{EngineConfig{5}};

    // Only prepares the game; no scene starts here. That leaves a test room to write prefs before
    // boot(), which is when the consent flow reads them.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(prepare_game(e, KERB_CONTENT_DIR, error)) << error;
        // A scene of nothing, where the service is left alone by the screens that call it.
        e.register_scene("Quiet", [](Engine&, Scene&, std::string&) { return true; });
    }
    // The game's start on the first scene, with the store as `prefs` leaves it.
    void boot() {
        std::string error;
        ASSERT_TRUE(start_game(e, "", error)) << error;
        frames(1);
    }
    // A later run: the terms were accepted before. The splash (which asks for an interstitial
    // and a video of its own) is left for a quiet scene, with nothing loaded but the video.
    void boot_accepted() {
        // GDPR_Terms is the key that lets the flow go on, 2 being the accepted answer. GDPRShown
        // alone would bring the dialog up again.
        e.prefs().set_int("GDPRShown", 1);
        e.prefs().set_int("GDPR_Terms", 2);
        boot();
        frames(40);  // the first loads answer
        ASSERT_TRUE(e.load_scene_now("Quiet"));
        // The splash's interstitial has had time to load by now. Left in place, it would make the
        // first ShowInterstitial() of a test succeed where "not ready yet" is expected.
        service().DestroyInterstitial();
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(kFrame);
    }
    AdsPluginScript& service() {
        AdsPluginScript* s = AdsPluginScript::recorded(e);
        EXPECT_NE(s, nullptr);
        return *s;
    }
    // A reference cannot report a missing network, so a test that expects none yet has to ask
    // MobileAds::find instead.
    MobileAds& net() { return MobileAds::of(e); }
    // Walks the list in request order, so the last match wins. With no match it returns an empty
    // record, which is static because the reference must outlive the call.
    const RequestRecord& last_request(AdKind kind) {
        static const RequestRecord none;
        const RequestRecord* last = &none;
        for (const RequestRecord& r : net().requests())
            if (r.kind == kind) last = &r;
        return *last;
    }
    // Counts from the start of the run, start-up loads included; tests therefore take a count
    // before a step and compare against it.
    std::size_t requests(AdKind kind) {
        std::size_t n = 0;
        for (const RequestRecord& r : net().requests()) n += r.kind == kind;
        return n;
    }
    // A missing object fails the test and gives false; an object that is found must carry a
    // Button. Otherwise the result is the button's own answer to the click.
    bool click(const std::string& path) {
        GameObject* o = e.find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->get_component<Button>()->click();
    }
    bool logged(const std::string& line) { return e.log().contains(line); }
};

// ---- the build settings ----

TEST(MedaitionSettingForms, EverySettingHasTheNetworksForm) {
    const std::regex app("ca-app-pub-[0-9]{16}~[0-9]{10}");
    const std::regex unit("ca-app-pub-[0-9]{16}/[0-9]{10}");
    // The first 27 characters are the 11 of "ca-app-pub-" and the 16 digits after it, so the
    // separator and the unit's own number stay out of the comparison.
    const auto publisher = [](std::string_view id) { return std::string(id.substr(0, 27)); };
    EXPECT_TRUE(std::regex_match(std::string(MedaitionSetting::appId), app));
    for (std::string_view id : {MedaitionSetting::bannerAdUnitId, MedaitionSetting::interstitialAdUnitId, MedaitionSetting::rewardedAdUnitId,
                                MedaitionSetting::nativeAdUnitId}) {
        EXPECT_TRUE(std::regex_match(std::string(id), unit)) << id;
        EXPECT_EQ(publisher(id), publisher(MedaitionSetting::appId)) << id << ": one publisher number";
    }
    EXPECT_TRUE(std::regex_match(std::string(MedaitionSetting::testAdDeviceId), std::regex("[0-9A-F]{32}")));
}

// ---- start-up ----

TEST_F(AdServiceTest, AFirstRunWaitsForTheTermsBeforeAnyAd) {
    boot();
    // Two seconds at 60 frames a second, ample time for the flow to move on if it did not really
    // wait for the answer.
    frames(120);
    EXPECT_EQ(e.active_scene()->name(), "AdService");
    ASSERT_NE(e.find("TermsOfServiceDialog"), nullptr);
    EXPECT_EQ(MobileAds::find(e), nullptr) << "no ad network, so no request, before the terms are accepted";
    // Set as soon as the dialog is up, before any answer. It therefore says nothing about
    // acceptance, which is why the next test starts with it alone.
    EXPECT_EQ(e.prefs().get_int("GDPRShown"), 1);

    ASSERT_TRUE(click("TermsOfServiceDialog/Window/AcceptButton"));
    EXPECT_TRUE(logged("Accepted Terms of Service"));
    EXPECT_TRUE(AdsPluginScript::userConsent(e));
    // The click stores the answer at once, but the change of scene and the start of the ad network
    // need this frame.
    frames(1);
    EXPECT_EQ(e.active_scene()->name(), "Splash");
    EXPECT_TRUE(logged("Adapter: com.kerbside.ads.MobileAds is initialized."));
    EXPECT_TRUE(logged("Adapter: com.kerbside.ads.mediation.WrenAdapter not ready."));
    EXPECT_TRUE(net().ios_app_pause_on_background());
    // The service's own video, then the splash's interstitial and video, in that order.
    ASSERT_EQ(net().requests().size(), 3u);
    EXPECT_EQ(net().requests()[1].kind, AdKind::interstitial);
    EXPECT_EQ(net().requests()[2].kind, AdKind::rewarded);
    const RequestRecord& r = net().requests()[0];
    EXPECT_EQ(r.kind, AdKind::rewarded);
    EXPECT_EQ(r.unit_id, MedaitionSetting::rewardedAdUnitId);
    // "0" goes with consent given; after a refusal the same key carries "1".
    EXPECT_EQ(r.extras.at("npa"), "0");
    EXPECT_EQ(r.child_directed, ChildDirectedTag::yes);
    EXPECT_EQ(r.test_devices, (std::vector<std::string>{std::string(MedaitionSetting::testAdDeviceId)}));
    EXPECT_EQ(&service(), AdsPluginScript::Instance(e)) << "the service came along";
}

TEST_F(AdServiceTest, TermsShownButNeverAcceptedAreShownAgain) {
    e.prefs().set_int("GDPRShown", 1);  // the last run quit with the dialog up
    // With no GDPR_Terms stored the answer counts as missing, so the flow stops at the dialog
    // again instead of loading the splash.
    boot();
    frames(5);
    EXPECT_NE(e.find("TermsOfServiceDialog"), nullptr);
    EXPECT_EQ(e.active_scene()->name(), "AdService");
    EXPECT_FALSE(logged("Accepted Terms of Service"));
}

TEST_F(AdServiceTest, ALaterRunGoesOnAtOnce) {
    e.prefs().set_int("GDPRShown", 1);
    e.prefs().set_int("GDPR_Terms", 2);
    boot();
    // One frame would do for the scene; the rest gives the video time to load, which the last
    // check needs.
    frames(40);
    EXPECT_EQ(e.find("TermsOfServiceDialog"), nullptr);
    EXPECT_EQ(e.active_scene()->name(), "Splash");
    EXPECT_TRUE(logged("Accepted Terms of Service"));
    EXPECT_TRUE(logged("HandleRewardedAdLoaded event received"));
}

TEST_F(AdServiceTest, TheStoredAnswerOfThePrivacyDialogHoldsAtStart) {
    struct Case {
        const char* what;
        std::optional<int> stored;
        const char* npa;
        const char* flag;
    };
    // An empty optional leaves GDPR_Ads unwritten. At start only a stored no reaches the mediation
    // adapter as a flag: a stored yes leaves it unset, just as if the question had never been
    // asked.
    const Case cases[] = {
        {"never asked", std::nullopt, "0", "unset"},
        {"said yes", 2, "0", "unset"},
        {"said no", 1, "1", "false"},
    };
    for (const Case& c : cases) {
        // Prefs, requests and adapter flags are reached through the engine, so a new one for each
        // case keeps one answer from leaking into the next. The fixture's own engine is not
        // started here.
        Engine engine;
        std::string error;
        ASSERT_TRUE(prepare_game(engine, KERB_CONTENT_DIR, error));
        engine.prefs().set_int("GDPR_Terms", 2);
        if (c.stored) engine.prefs().set_int("GDPR_Ads", *c.stored);
        ASSERT_TRUE(start_game(engine, "", error));
        engine.frame(kFrame);
        MobileAds& ads = MobileAds::of(engine);
        ASSERT_FALSE(ads.requests().empty()) << c.what;
        EXPECT_EQ(ads.requests().back().extras.at("npa"), c.npa) << c.what;
        const auto flag = ads.mediation_adapter(AdsPluginScript::kMediationNetwork).has_user_consent;
        // The flag has three states, spelled out as text so that unset and false stay apart. The
        // std::string makes this a comparison of characters and not of pointers.
        EXPECT_EQ(flag ? (*flag ? "true" : "false") : "unset", std::string(c.flag)) << c.what;
    }
}

// ---- the privacy dialog ----

TEST_F(AdServiceTest, ThePrivacySwitchDecidesLaterRequests) {
    boot_accepted();
    service().ShowPrivacyDialog();
    service().ShowPrivacyDialog();  // a second press while it is up opens nothing more
    EXPECT_EQ(e.find_objects_of_type<ConsentDialog>().size(), 1u);
    ConsentDialog* d = e.find_object_of_type<ConsentDialog>();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->form().sections().size(), 1u);
    EXPECT_EQ(d->form().sections()[0].id, "Ads");
    EXPECT_EQ(d->form().sections()[0].title, "Ads Personalization");
    EXPECT_TRUE(d->switch_on("Ads"));
    ASSERT_EQ(d->form().links().size(), 5u);
    EXPECT_EQ(d->form().links()[2].url, service().privacyPolicyLink) << "the game's own policy is third";

    const std::size_t before = net().requests().size();
    ASSERT_TRUE(click("ConsentDialog/Window/Section_Ads/Switch"));
    ASSERT_TRUE(click("ConsentDialog/Window/CloseButton"));
    EXPECT_TRUE(AdsPluginScript::userConsent(e)) << "the flags change when the sequence resumes, a frame later";
    frames(1);
    EXPECT_FALSE(AdsPluginScript::userConsent(e));
    // An unset optional does not equal false, so this also proves that the refusal was passed on
    // and not merely left blank.
    EXPECT_EQ(net().mediation_adapter(AdsPluginScript::kMediationNetwork).has_user_consent, false);
    EXPECT_EQ(net().requests().size(), before) << "loaded ads are not requested again";
    // The consent flag is read when a request is made, so a new request is needed to see the
    // changed answer.
    service().RequestInterstitial();
    EXPECT_EQ(last_request(AdKind::interstitial).extras.at("npa"), "1");

    service().ShowPrivacyDialog();
    // Closing without touching the switch counts as a yes and overwrites the earlier refusal; the
    // dialog does not open on the stored answer.
    ASSERT_TRUE(click("ConsentDialog/Window/CloseButton"));  // the switch starts on again
    frames(1);
    EXPECT_TRUE(AdsPluginScript::userConsent(e));
    EXPECT_EQ(net().mediation_adapter(AdsPluginScript::kMediationNetwork).has_user_consent, true);
    service().RequestBannerTop();
    EXPECT_EQ(last_request(AdKind::banner).extras.at("npa"), "0");
}

// ---- one service ----

TEST_F(AdServiceTest, OneServiceAcrossLoads) {
    boot_accepted();
    AdsPluginScript* first = &service();
    e.load_scene("AdService");
    frames(3);
    EXPECT_EQ(AdsPluginScript::recorded(e), first);
    EXPECT_EQ(e.find_objects_of_type<AdsPluginScript>().size(), 1u) << "the second scene's service removed itself";
    // With the terms accepted, a second consent flow would have gone on to the splash, so staying
    // on this scene shows that none ran.
    EXPECT_EQ(e.active_scene()->name(), "AdService") << "and ran no consent flow of its own";
}

TEST_F(AdServiceTest, AccessWithoutAServiceSaysSo) {
    std::string error;
    // Starting directly on the menu skips the scene that holds the service, so there is none to
    // find.
    ASSERT_TRUE(start_game(e, "MainMenu", error));
    EXPECT_EQ(AdsAccess::Instance(e), nullptr);
    EXPECT_TRUE(logged("Cannot Find Gameobject with script Attached"));
    show_interstitial(e);  // a level's button goes on without an ad
}

// ---- banners and the rectangle ----

TEST_F(AdServiceTest, TwoBannerRequestsLeaveOneBannerAtTheSecondPosition) {
    boot_accepted();
    service().RequestBannerTop();
    service().RequestBannerBottomLeft();
    frames(25);
    BannerView* b = net().on_screen(AdKind::banner);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->position(), AdPosition::bottom_left);
    // Both requests reach the network, but the second view replaces the first, and the service
    // must hold the very one on screen.
    EXPECT_EQ(b, service().bannerView.get());
    EXPECT_EQ(requests(AdKind::banner), 2u);
    e.load_scene("Level1");
    frames(2);
    EXPECT_EQ(net().on_screen(AdKind::banner), b) << "the banner stays across the load";
    service().HideBanner();
    EXPECT_EQ(net().on_screen(AdKind::banner), nullptr);
    service().ShowBanner();
    EXPECT_EQ(net().on_screen(AdKind::banner), b);
}

TEST_F(AdServiceTest, AHiddenRectangleMustBeRequestedAgain) {
    boot_accepted();
    service().ShowRectangleAd();  // none yet: nothing
    // The number selects the position; 5 comes out as bottom_right below.
    service().RequestRectangle(5);
    frames(25);
    ASSERT_NE(net().on_screen(AdKind::rectangle), nullptr);
    EXPECT_EQ(net().on_screen(AdKind::rectangle)->position(), AdPosition::bottom_right);
    service().HideRectangleAd();
    // Unlike the banner, hiding drops the rectangle, so showing it afterwards has nothing to bring
    // back.
    service().ShowRectangleAd();
    frames(1);
    EXPECT_EQ(net().on_screen(AdKind::rectangle), nullptr);
}

// ---- interstitials ----

TEST_F(AdServiceTest, AnInterstitialPutsBackTheTimeScaleOfItsOpening) {
    boot_accepted();
    service().ShowInterstitial();
    EXPECT_TRUE(logged("Interstitial is not ready yet"));
    // Counted after the failed show. From here come the explicit request and the one made on
    // closing, which gives the two expected at the end.
    const std::size_t before = requests(AdKind::interstitial);
    service().RequestInterstitial();
    frames(31);
    ASSERT_TRUE(service().isinterstitailaAvailable());
    e.clock().set_time_scale(0.5);
    service().ShowInterstitial();
    frames(1);
    EXPECT_FLOAT_EQ(service().currentTimeScale, 0.5f);
    e.clock().set_time_scale(0);  // a dialog below stopped the clock meanwhile
    // The clock stands at 0 throughout, so the interstitial can only reach its close if it runs on
    // real time. The close then writes back the 0.5 noted at the opening, not the 0 found there.
    frames(200);
    EXPECT_TRUE(logged("HandleInterstitialClosed event received"));
    EXPECT_EQ(e.clock().time_scale(), 0.5);
    EXPECT_EQ(requests(AdKind::interstitial), before + 2) << "a close requests the next one";
}

TEST_F(AdServiceTest, AnInterstitialClosingInTheNextSceneLeavesItsClockAlone) {
    boot_accepted();
    service().RequestInterstitial();
    frames(31);
    e.clock().set_time_scale(1);
    // The opening notes a scale of 1. Restoring that after the load would set the next scene's
    // stopped clock running behind its briefing.
    service().ShowInterstitial();  // a result dialog's button: the ad, then the load at once
    e.load_scene("MainMenu");
    frames(1);
    e.clock().set_time_scale(0);  // the new scene's briefing stops its clock
    frames(200);
    EXPECT_TRUE(logged("HandleInterstitialClosed event received"));
    EXPECT_EQ(e.clock().time_scale(), 0.0);
}

// ---- rewarded videos ----

TEST_F(AdServiceTest, RewardsReachTheListenersOncePerRewardOnTheMainThread) {
    boot_accepted();
    int rewards = 0;
    bool on_main = true;
    const auto main = std::this_thread::get_id();
    // Only the address matters: it names the listener for removal, and the value is never read.
    int key = 0;
    service().add_reward_listener(&key, [&] {
        ++rewards;
        on_main = on_main && std::this_thread::get_id() == main;
    });
    ASSERT_TRUE(service().rewardedAd->is_loaded());
    service().ShowRewardedAd();
    // The reward falls on frame 300, five seconds at 60 a second; stopping one frame short pins
    // the moment down.
    frames(299);
    EXPECT_EQ(rewards, 0);
    frames(1);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(on_main);
    EXPECT_TRUE(logged("HandleRewardedAdRewarded event received for 1 Reward"));
    const std::size_t before = requests(AdKind::rewarded);
    frames(30);
    EXPECT_TRUE(logged("HandleRewardedAdClosed event received"));
    EXPECT_EQ(requests(AdKind::rewarded), before + 1) << "a close loads the next video";
    EXPECT_EQ(rewards, 1);

    frames(31);
    service().ShowRewardedAd();
    // A third of the way to the reward. The 400 frames after the close run well past the point
    // where it would have been paid.
    frames(100);
    ASSERT_TRUE(net().close_shown());
    frames(400);
    EXPECT_EQ(rewards, 1) << "a video closed early pays nothing";
    EXPECT_EQ(requests(AdKind::rewarded), before + 2);

    service().remove_reward_listener(&key);
    frames(31);
    service().ShowRewardedAd();
    ASSERT_TRUE(net().finish_shown());
    frames(1);
    EXPECT_EQ(rewards, 1) << "with no one listening the reward is only logged";
}

TEST_F(AdServiceTest, AVideoThatIsNotReadyTellsThePlayerAndLoadsAnother) {
    boot_accepted();
    // Replaces the loaded video with one still loading, so the show below finds nothing ready.
    service().CreateAndLoadRewardedAd();  // loading, not loaded
    const std::size_t before = requests(AdKind::rewarded);
    service().ShowRewardedAd();
    EXPECT_EQ(net().toasts().back(), "Sorry! no Video is available Right Now Try again Later");
    EXPECT_TRUE(logged("Rewarded ad is not ready yet"));
    // Exactly one more request, made by the failed show even though a load was already under way.
    EXPECT_EQ(requests(AdKind::rewarded), before + 1);
    EXPECT_EQ(net().shown(), nullptr);
}

}  // namespace
}  // namespace kerb::test
