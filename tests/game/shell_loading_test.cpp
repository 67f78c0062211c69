// Start-up and the background load behind the bar: the progress-to-bar table, the splash's
// start-up steps and first-run defaults, and the loads both splashes make.

#include <gtest/gtest.h>

#include "game/shell/scene_loading.hpp"
#include "game/shell/splash_controller.hpp"
#include "shell_fixture.hpp"

namespace kerb::test {
namespace {

TEST(LoadingBarTest, ProgressMapsOntoAHundredWholeSteps) {
    struct Case {
        float progress;
        int bar;
    };
    // The rows fit progress times 112 with the fraction dropped: 0.15 gives 16.8 and so 16, 0.9
    // gives 100.8 and so 100. Full progress gives 112, so the function does not clamp and the bar
    // has to.
    for (const Case c : {Case{0.0f, 0}, Case{0.15f, 16}, Case{0.45f, 50}, Case{0.5f, 56}, Case{0.75f, 84}, Case{0.9f, 100}, Case{1.0f, 112}}) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(loading_bar_value(c.progress), c.bar);
    }
}

TEST(LoadingBarTest, LabelIsABlankTheValueAndAPercentSign) {
    struct Case {
        float value;
        bool spaced;
        const char* text;
    };
    // The flag adds a blank before the percent sign; the leading blank is there either way. A
    // fraction is kept, not rounded.
    for (const Case c : {Case{50, false, " 50%"}, Case{100, false, " 100%"}, Case{0, false, " 0%"}, Case{100, true, " 100 %"},
                         Case{42.5f, false, " 42.5%"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(loading_percentage_text(c.value, c.spaced), c.text);
    }
}

// A screen that starts the bar load of "Level2" when asked, with a bar of the given maximum.
class BarLoader : public Behaviour {
public:
    // Either reference may be empty; the load then runs without showing its progress there.
    Ref<Slider> bar;
    Ref<Text> label;
    void go() { start_coroutine(load_scene_with_bar(engine(), "Level2", bar, label)); }
};

class BarLoadTest : public ShellTest {
protected:
    // These point into the scene "Screen" and are gone once the load replaces it, so tests check
    // the scene's name before reading them.
    BarLoader* loader = nullptr;
    Slider* bar = nullptr;
    Text* label = nullptr;

    void open_with_bar(float max) {
        // The maximum is copied because the fixture keeps the builder after this call returns.
        open([&, max](Engine& engine) {
            GameObject& o = make(engine, "Loader");
            loader = &o.add_component<BarLoader>();
            std::tie(bar, label) = make_bar(engine, o, max);
            loader->bar = ref(bar);
            loader->label = ref(label);
        });
    }
};

TEST_F(BarLoadTest, EveryFrameOfTheLoadShowsItsProgressOnTheBarAndLabel) {
    open_with_bar(100);
    loader->go();
    std::vector<float> seen;
    while (scene() == "Screen") {
        // Stops the test if the load hangs, as the loop would otherwise run for ever.
        ASSERT_LT(seen.size(), 30u) << "the load never finished";
        seen.push_back(bar->value());
        EXPECT_EQ(label->text, loading_percentage_text(bar->value(), false));
        // The frame comes last so that the loop condition looks at the scene again before the bar
        // is read: this frame may have destroyed it.
        frames(1);
    }
    EXPECT_EQ(scene(), "Level2");
    // Rising from 0 to the full bar, one step a frame, never past the maximum.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0.0f);
    // The slider's own maximum holds it at 100 even where the progress maps to more.
    EXPECT_EQ(seen.back(), 100.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(BarLoadTest, AShortBarStopsAtItsMaximumAndTheLabelShowsTheClampedValue) {
    open_with_bar(80);
    loader->go();
    // Copies, because the bar and label can no longer be read once the scene has changed.
    float last = 0;
    std::string text;
    while (scene() == "Screen") {
        ASSERT_LT(e.clock().frame_count(), 40u);
        last = bar->value();
        text = label->text;
        frames(1);
    }
    EXPECT_EQ(last, 80.0f);
    // The label follows the bar's value after clamping; the unclamped progress would have shown a
    // number above 80.
    EXPECT_EQ(text, " 80%");
}

TEST_F(BarLoadTest, TheLoadGoesOnWithoutABarOrLabel) {
    open_with_bar(100);
    loader->bar.reset();
    loader->label.reset();
    loader->go();
    frames(20);
    EXPECT_EQ(scene(), "Level2");
}

// ---- the splash ----

class SplashTest : public ShellTest {
protected:
    SplashController* splash = nullptr;
    Slider* bar = nullptr;
    Text* label = nullptr;

    void open_splash(float wait, bool with_ads_first = true) {
        // The service has to exist before the screen opens, because the splash calls it within the
        // first frame, which open() runs. It survives the scene change because add_ads keeps it
        // across loads.
        if (with_ads_first) ads = &add_ads();
        open([&, wait](Engine& engine) {
            GameObject& o = make(engine, "Splash");
            splash = &o.add_component<SplashController>();
            splash->sceneToLoad = "MainMenu";
            splash->timetoLoad = wait;
            std::tie(bar, label) = make_bar(engine, o);
            splash->loadingBar = ref(bar);
            splash->loadingPercentageText = ref(label);
        });
    }
    // Stays null when the splash is opened without the ad service.
    RecordingAds* ads = nullptr;
};

TEST_F(SplashTest, FirstRunPreloadsTheAdsKeepsTheScreenOnAndWritesTheDefaults) {
    open_splash(2.0f);
    // One frame has run, so all of this happens before the wait is over.
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"RequestInterstitial", "CreateAndLoadRewardedAd"}));
    EXPECT_EQ(e.host().sleep_timeout(), Host::kNeverSleep);
    EXPECT_EQ(e.prefs().get_int("FirstPlay"), 1);
    EXPECT_EQ(e.prefs().get_string("Quality"), "High");
    EXPECT_EQ(e.prefs().type_of("Controls"), Prefs::Type::string_value);
    EXPECT_EQ(e.prefs().get_string("Controls"), "TouchScreen");
    // The string reads as no scheme: the level's int read falls back to the buttons.
    EXPECT_EQ(e.prefs().get_int("Controls", 2), 2);
}

TEST_F(SplashTest, ALaterRunKeepsTheSchemeThePlayerChose) {
    // Set before the splash opens, as its first frame decides whether to write the defaults.
    e.prefs().set_int("FirstPlay", 1);
    e.prefs().set_int("Controls", 3);
    open_splash(2.0f);
    EXPECT_EQ(e.prefs().get_int("Controls"), 3);
    // Quality is absent too: a later run skips the defaults as a whole, not just the controls.
    EXPECT_FALSE(e.prefs().has_key("Quality"));
}

TEST_F(SplashTest, TheLoadStartsAfterTheDesignedWaitWithTheClockRunning) {
    open_splash(2.0f);
    e.clock().set_time_scale(0.5);  // a wait of game time: 2 s take 4 s here
    // At half speed these are 1.75 s of game time, still short of 2; the next 0.6 s bring it to
    // 2.05.
    seconds(3.5);
    EXPECT_EQ(scene(), "Screen");
    EXPECT_EQ(bar->value(), 0.0f);
    seconds(0.6);
    // The load has begun and set the clock going at full speed.
    EXPECT_EQ(e.clock().time_scale(), 1.0);
    seconds(0.5);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(SplashTest, TheQuickStartOptionSkipsTheWait) {
    SplashOptions::of(e).skip_wait = true;
    open_splash(5.0f);
    // 12 frames are 0.2 s, far less than the 5 s wait, yet enough for the load itself.
    frames(12);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(SplashTest, WithoutAnAdServiceTheSplashStillLeadsOn) {
    open_splash(0.5f, false);
    // The first-run defaults do not depend on the ad service.
    EXPECT_EQ(e.prefs().get_int("FirstPlay"), 1);
    seconds(1.0);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(ShellTest, TheSimpleSplashLoadsTheMenuAfterASecondAndAHalfAndWritesNothing) {
    RecordingAds& ads = add_ads();
    open([](Engine& engine) { make(engine, "Splash").add_component<Splash>(); });
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"RequestInterstitial", "CreateAndLoadRewardedAd"}));
    EXPECT_EQ(e.host().sleep_timeout(), Host::kNeverSleep);
    // With the frame open() ran this is about 1.42 s, just short of the 1.5 s wait. The next half
    // second covers the rest of it and the load.
    seconds(1.4);
    EXPECT_EQ(scene(), "Screen");
    seconds(0.5);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_FALSE(e.prefs().has_key("FirstPlay"));
}

}  // namespace
}  // namespace kerb::test
