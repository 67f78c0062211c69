#pragma once
// The shell's screens built in code, on an engine with the game installed: a build list of the
// shell's scenes and a few levels (empty scenes unless a test builds them), the sound cue
// service and the "buttonclick" object, and an ad service double that records its calls.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/install.hpp"
#include "game/play/audio_script.hpp"
#include "game/play/sound_cues.hpp"

namespace kerb::test {

inline constexpr double kShellFrame = 1.0 / 60.0;

/// Records what the screens ask of the ad service, in order.
class RecordingAds : public Behaviour, public AdService {
public:
    std::vector<std::string> calls;
    void awake() override { AdsAccess::set_instance(engine(), this); }
    void RequestInterstitial() override { calls.push_back("RequestInterstitial"); }
    void ShowInterstitial() override { calls.push_back("ShowInterstitial"); }
    void CreateAndLoadRewardedAd() override { calls.push_back("CreateAndLoadRewardedAd"); }
    void RequestBannerTopRight() override { calls.push_back("RequestBannerTopRight"); }
    void ShowPrivacyDialog() override { calls.push_back("ShowPrivacyDialog"); }
};

class ShellTest : public ::testing::Test {
protected:
    Engine e;
    /// Builds the objects of the scene named "Screen" (and of any scene in `builders`).
    std::function<void(Engine&)> screen;
    std::map<std::string, std::function<void(Engine&)>> builders;

    ShellTest() {
        install_game(e);
        if (std::getenv("KERB_TEST_ECHO")) e.log().set_echo(true);
        e.set_build_scenes({"Start", "Screen", "MainMenu", "LevelSelection", "Environment Selection", "BusSelection", "Level1", "Level2", "Level3",
                            "Level4"});
        for (const auto& name : e.build_scenes())
            e.register_scene(name, [this, name](Engine& engine, Scene&, std::string&) {
                if (name == "Screen" && screen) screen(engine);
                if (auto it = builders.find(name); it != builders.end()) it->second(engine);
                add_sound(engine);
                return true;
            });
    }

    static GameObject& make(Engine& engine, const std::string& name, GameObject* parent = nullptr, bool active = true) {
        GameObject& o = engine.create_object(name, parent);
        o.set_active(active);
        return o;
    }
    static void add_sound(Engine& engine) {
        GameObject& cues = make(engine, "Sound");
        cues.add_component<AudioSource>();
        cues.add_component<AudioScript>().clickClip = engine.audio().clip(kClickClip);
        make(engine, "buttonclick").add_component<AudioSource>().clip = engine.audio().clip(kClickClip);
    }

    /// A loading bar ("Bar", whole numbers from 0 to `max`) and its label ("Percent") under `owner`.
    static std::pair<Slider*, Text*> make_bar(Engine& engine, GameObject& owner, float max = 100) {
        Slider& bar = make(engine, "Bar", &owner).add_component<Slider>();
        bar.set_max_value(max);
        bar.set_whole_numbers(true);
        return {&bar, &make(engine, "Percent", &owner).add_component<Text>()};
    }

    /// Keeps an ad service double across loads, as the first scene's service is.
    RecordingAds& add_ads() {
        if (!e.active_scene()) {
            EXPECT_TRUE(e.load_scene_now("Start"));
        }
        GameObject& o = e.create_object("Ads");
        RecordingAds& ads = o.add_component<RecordingAds>();
        e.dont_destroy_on_load(o);
        return ads;
    }

    /// Loads the scene "Screen" now and runs its first frame.
    void open(const std::function<void(Engine&)>& build) {
        screen = build;
        ASSERT_TRUE(e.load_scene_now("Screen"));
        frames(1);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(kShellFrame);
    }
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

    std::string scene() { return e.active_scene() ? e.active_scene()->name() : std::string(); }

    /// Sounds started so far (clicks of the cue service and of "buttonclick" alike).
    std::uint64_t sounds() { return e.audio().started_count(); }
};

}  // namespace kerb::test
