#pragma once
// A garage built in code: the panel with its CarSelectionScript wired to plain display objects,
// labels, a loading bar and the two panels it leads to, the sound cue service, and an ad
// service double that counts its calls and hands out rewards when the test says so.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/garage/car_selection_script.hpp"
#include "game/install.hpp"
#include "game/play/audio_script.hpp"
#include "game/play/sound_cues.hpp"

namespace kerb::test {

inline constexpr double kGarageFrame = 1.0 / 60.0;

/// The ad service as the garage sees it: rewarded videos shown on request, a reward raised only
/// when the test watches one to its end.
class FakeAds : public Behaviour, public AdService {
public:
    int shown = 0;
    std::map<const void*, std::function<void()>> listeners;

    void awake() override { AdsAccess::set_instance(engine(), this); }
    void ShowRewardedAd() override { ++shown; }
    void add_reward_listener(const void* owner, std::function<void()> listener) override { listeners[owner] = std::move(listener); }
    void remove_reward_listener(const void* owner) override { listeners.erase(owner); }

    /// The player watched the video to its end: every listener registered now hears it once.
    void watch_to_end() {
        const auto calls = listeners;
        for (auto& [owner, call] : calls) call();
    }
};

struct GarageObjects {
    CarSelectionScript* garage = nullptr;
    GameObject* panel = nullptr;
    GameObject *main_menu = nullptr, *level_selection = nullptr, *loading = nullptr;
    GameObject *price = nullptr, *locked = nullptr, *buy = nullptr, *left = nullptr, *right = nullptr;
    GameObject *insufficient = nullptr, *unlock = nullptr, *ads_offer = nullptr, *ads_dialog = nullptr;
    std::vector<GameObject*> cars;
    Slider* bar = nullptr;
    Text *percent = nullptr, *earning = nullptr, *cash = nullptr, *ads_text = nullptr;
    FakeAds* ads = nullptr;
    AudioSource* cue_source = nullptr;
};

/// Prices of the code-built garage's four buses.
inline const std::vector<std::int32_t> kTestPrices{0, 500, 900, 1500};

inline GameObject& make_object(Engine& e, const std::string& name, GameObject* parent = nullptr, bool active = true) {
    GameObject& o = e.create_object(name, parent);
    o.set_active(active);
    return o;
}

/// Builds the garage scene; `with_ads` adds the ad service double.
inline bool build_test_garage(Engine& e, bool with_ads) {
    if (with_ads) make_object(e, "Ads").add_component<FakeAds>();
    GameObject& audio = make_object(e, "Audio");
    audio.add_component<AudioSource>();
    AudioScript& cues = audio.add_component<AudioScript>();
    cues.clickClip = e.audio().clip(kClickClip);
    cues.settingsClickClip = e.audio().clip(kSettingsClickClip);

    GameObject& main_menu = make_object(e, "MainMenuPanel", nullptr, false);
    GameObject& levels = make_object(e, "LevelPanel", nullptr, false);
    GameObject& panel = make_object(e, "Garage", nullptr, false);
    GameObject& showroom = make_object(e, "Cars", &panel);
    auto child = [&](const char* n, bool active = false) { return ref(&make_object(e, n, &panel, active)); };
    auto label = [&](const char* n) { return ref(&make_object(e, n, &panel).add_component<Text>()); };

    CarSelectionScript& g = panel.add_component<CarSelectionScript>();
    g.mainMenu = ref(&main_menu);
    g.levelSelection = ref(&levels);
    g.vehicleSelection = ref(&panel);
    for (const char* n : {"Bus1", "Bus2", "Bus3", "Bus4"}) g.Cars.push_back(ref(&make_object(e, n, &showroom, false)));
    g.prices = kTestPrices;
    g.loadingPanel = child("Loading");
    g.price = child("Price");
    g.lockedImage = child("Locked");
    g.buyButton = child("Buy");
    g.leftArrow = child("Left", true);
    g.rightArrow = child("Right", true);
    g.insufficientCashPanel = child("Insufficient");
    g.unlockPanel = child("Unlock");
    g.unlockCarOnAds = child("AdsOffer");
    g.showAdsDialogue = child("AdsDialog");
    Slider& bar = make_object(e, "Bar", &panel).add_component<Slider>();
    bar.set_max_value(100);
    bar.set_whole_numbers(true);
    g.loadingBar = ref(&bar);
    g.loadingPercentageText = label("Percent");
    g.Earning = label("Earning");
    g.Cash = label("Cash");
    g.unlockCaronAdsText = label("AdsProgress");
    g.timeToLoad = 0.5f;
    return true;
}

class GarageTest : public ::testing::Test {
protected:
    Engine e;
    GarageObjects o;
    bool with_ads = true;

    GarageTest() {
        install_game(e);
        e.set_build_scenes({"Garage"});
        e.register_scene("Garage", [this](Engine& engine, Scene&, std::string&) { return build_test_garage(engine, with_ads); });
    }

    /// Loads the garage scene with its panel hidden; `open` shows it.
    void load() {
        ASSERT_TRUE(e.load_scene_now("Garage"));
        find_objects();
    }
    /// Shows the garage panel, as the main menu's Play does, and runs a frame.
    void open() {
        o.panel->set_active(true);
        frames(1);
    }

    void find_objects() {
        o = {};
        e.visit_objects(true, [&](GameObject& obj) {
            if (auto* g = obj.get_component<CarSelectionScript>()) o.garage = g, o.panel = &obj;
            if (auto* a = obj.get_component<FakeAds>()) o.ads = a;
            if (obj.name() == "Audio") o.cue_source = obj.get_component<AudioSource>();
            return true;
        });
        ASSERT_NE(o.garage, nullptr);
        CarSelectionScript& g = *o.garage;
        o.main_menu = g.mainMenu.get();
        o.level_selection = g.levelSelection.get();
        o.loading = g.loadingPanel.get();
        o.price = g.price.get();
        o.locked = g.lockedImage.get();
        o.buy = g.buyButton.get();
        o.left = g.leftArrow.get();
        o.right = g.rightArrow.get();
        o.insufficient = g.insufficientCashPanel.get();
        o.unlock = g.unlockPanel.get();
        o.ads_offer = g.unlockCarOnAds.get();
        o.ads_dialog = g.showAdsDialogue.get();
        for (auto& c : g.Cars) o.cars.push_back(c.get());
        o.bar = g.loadingBar.get();
        o.percent = g.loadingPercentageText.get();
        o.earning = g.Earning.get();
        o.cash = g.Cash.get();
        o.ads_text = g.unlockCaronAdsText.get();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(kGarageFrame);
    }

    int index() { return CarSelectionScript::vehicle_index(e); }
    /// Indices of the display objects shown now.
    std::vector<int> shown_buses() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < o.cars.size(); ++i)
            if (o.cars[i]->active_self()) out.push_back(static_cast<int>(i));
        return out;
    }
    Prefs& prefs() { return e.prefs(); }
    void own(int bus) { prefs().set_int(car_owned_key(bus), 1); }
    bool owns(int bus) { return prefs().get_int(car_owned_key(bus)) == 1; }
    /// Shows bus `bus` with the right arrow from the first.
    void go_to(int bus) {
        while (index() < bus) o.garage->RightButtonFun();
        while (index() > bus) o.garage->LeftButtonFun();
    }
};

}  // namespace kerb::test
