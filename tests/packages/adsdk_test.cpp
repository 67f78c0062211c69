// The simulated ads network: its inventory file, loads that answer after their frames on the
// callback thread, the full-screen ads' life, the drawn ads, and (under ThreadSanitizer in the
// test command) events raised on its thread while scenes load.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"
#include "packages/adsdk/ad_inventory.hpp"
#include "packages/adsdk/callback_thread.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "packages/install.hpp"
#include "../support/frame.hpp"

using namespace kerb;

namespace {

using kerb::test::kFrame;

// Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be opened
// gives an empty string, not an error.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kShippedFile = std::string(KERB_CONTENT_DIR) + "/ads.json";

// The inventory that the Network tests count frames against. At fill rate 1 a load fills and is
// answered on its third frame. An interstitial shows its button after 5 frames and closes itself
// after 10, a video pays after 8, and a toast lasts 6. Changing a number here means changing the
// frame counts in those tests.
AdInventory small_inventory() {
    AdInventory inv;
    inv.adapters = {{"First", AdapterState::ready}, {"Second", AdapterState::not_ready}};
    inv.creatives = {{"Title", "Text", {0.2f, 0.4f, 0.8f, 1}}};
    inv.toast_frames = 6;
    for (AdKind k : kAdKinds) {
        AdKindInventory& i = inv.of(k);
        i.fill_rate = 1;
        i.load_frames = 3;
        i.failures = {{2, "Network error."}, {3, "No fill."}};
        // This code has to appear in the failures above for "No fill." to be found. The file
        // parser insists on the same for a file.
        i.no_fill_code = 3;
        i.close_button_frames = 5;
        i.auto_close_frames = 10;
        i.video_frames = 8;
        i.reward_amount = 2.5;
        i.reward_type = "coins";
    }
    // Has to follow the loop, which gives each kind 10. A rewarded video then closes 4 frames
    // after its reward, so frame 8 pays and frame 12 closes.
    inv.of(AdKind::rewarded).auto_close_frames = 4;
    return inv;
}

// Each event as "name" or "name:detail", and whether it came on a thread other than the test's.
struct Journal {
    // Guards the events and the flag, since note() runs on the callback thread while the test's
    // thread calls take().
    std::mutex mutex;
    std::vector<std::string> events;
    // Once false it stays false, so one event on the test's thread is enough to fail the check. It
    // starts true, so it proves something only after an event has been noted.
    bool all_off_main = true;
    // Taken when the journal is built, so the journal must be built on the test's thread.
    std::thread::id main = std::this_thread::get_id();

    void note(std::string e) {
        std::lock_guard lock(mutex);
        all_off_main = all_off_main && std::this_thread::get_id() != main;
        events.push_back(std::move(e));
    }
    // Hands over the events and leaves the list empty, so each expectation sees only what was
    // raised since the last take().
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    // The handlers hold a bare pointer to this journal, so it must outlive the events raised
    // through them.
    AdListener listener() {
        AdListener l;
        l.on_loaded = [this] { note("loaded"); };
        l.on_failed_to_load = [this](const AdError& e) { note("failed:" + std::to_string(e.code) + " " + e.message); };
        l.on_opening = [this] { note("opening"); };
        l.on_closed = [this] { note("closed"); };
        l.on_left_application = [this] { note("left"); };
        l.on_failed_to_show = [this](const AdError& e) { note("failed to show:" + e.message); };
        // std::to_string prints six decimals, so 2.5 becomes "2.500000" and the first three
        // characters give "2.5". That cut suits amounts with one digit before the point.
        l.on_user_earned_reward = [this](const AdReward& r) { note("reward:" + std::to_string(r.amount).substr(0, 3) + " " + r.type); };
        return l;
    }
};

using Events = std::vector<std::string>;

// Gives each test a fresh engine with the small inventory installed, the network found in it and
// one journal. Time moves only when a test calls frames(), so the tests can check the frame before
// an event as well as the frame of the event itself.
struct Network : ::testing::Test {
    Engine engine;
    MobileAds* ads = nullptr;
    Journal journal;

    void SetUp() override {
        install_packages(engine);
        // Replaces whatever inventory the install left, before a test makes its first load.
        ad_inventory(engine) = small_inventory();
        ads = &MobileAds::of(engine);
    }
    // The tests read the journal straight after this call. That relies on the events of a frame
    // having run by the time the frame returns, which is the lockstep that AdsThread below
    // switches off.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
    // Brings an ad to the loaded state. The listener goes on before the load, three frames match
    // load_frames in small_inventory(), and take() drops the "loaded" event so that the test
    // starts from an empty journal. It does not check that the load filled, so the fill rate must
    // be 1.
    template <class T>
    std::shared_ptr<T> loaded(std::shared_ptr<T> ad) {
        ad->set_listener(journal.listener());
        ad->load(AdRequest::Builder().build());
        frames(3);
        journal.take();
        return ad;
    }
    // Looks among the direct children of the network's own object. The name must exist there, as
    // the result is dereferenced unchecked.
    GameObject& drawn(const char* name) { return *ads->object().child(name); }
};

}  // namespace

// ---- the inventory file ----

TEST(AdInventoryFile, TheShippedFileReads) {
    AdInventory inv;
    std::string error;
    ASSERT_TRUE(parse_ad_inventory(read_text(kShippedFile), "ads.json", inv, error)) << error;
    EXPECT_FALSE(inv.adapters.empty());
    EXPECT_FALSE(inv.creatives.empty());
    // A load that does not fill answers with this code, so each kind needs a message listed for
    // it.
    for (AdKind k : kAdKinds) EXPECT_TRUE(inv.of(k).failures.count(inv.of(k).no_fill_code)) << ad_kind_name(k);
}

TEST(AdInventoryFile, AFaultNamesTheFileAndTheField) {
    // The last two arguments make a syntax error throw and let the shipped file contain comments.
    const auto good = nlohmann::json::parse(read_text(kShippedFile), nullptr, true, true);
    // Each case breaks one thing in an otherwise good file, so the message can be compared whole:
    // the file name as given, the JSON path of the field, then what is wrong with it.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"fill rate above 1", [](auto& j) { j["banner"]["fill_rate"] = 1.5; }, "t.json: /banner/fill_rate: must be a number from 0 to 1"},
        {"a misspelt key", [](auto& j) { j["banner"]["fil_rate"] = 1; }, "t.json: /banner/fil_rate: is not a known key"},
        {"missing reward", [](auto& j) { j["rewarded"].erase("reward"); }, "t.json: /rewarded/reward: is missing"},
        {"no-fill code not listed", [](auto& j) { j["interstitial"]["no_fill_code"] = 99; },
         "t.json: /interstitial/no_fill_code: must be one of the codes in \"failures\""},
        {"code that is no number", [](auto& j) { j["rectangle"]["failures"]["x"] = "m"; },
         "t.json: /rectangle/failures/x: must be keyed by a whole-number failure code"},
        {"load in no frames", [](auto& j) { j["rewarded"]["load_frames"] = 0; }, "t.json: /rewarded/load_frames: must be a whole number from 1 to 36000"},
        {"unknown adapter state", [](auto& j) { j["adapters"][0]["state"] = "maybe"; },
         "t.json: /adapters/0/state: must be \"ready\", \"not_ready\" or \"initializing\""},
        {"no creatives", [](auto& j) { j["creatives"] = nlohmann::json::array(); }, "t.json: /creatives: must be an array of at least one ad"},
        {"a whole kind missing", [](auto& j) { j.erase("interstitial"); }, "t.json: /interstitial: is missing"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's damage does not reach the next.
        auto j = good;
        c.spoil(j);
        AdInventory inv;
        // A marker value that shows whether the parser wrote to the inventory before it found the
        // fault.
        inv.toast_frames = 1234;
        std::string error;
        EXPECT_FALSE(parse_ad_inventory(j.dump(), "t.json", inv, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(inv.toast_frames, 1234) << c.what << ": a failed read changes nothing";
    }
    AdInventory inv;
    std::string error;
    // Text cut off in the middle of an array. Only the start of the message is compared here, not
    // the whole of it.
    EXPECT_FALSE(parse_ad_inventory("{ \"adapters\": [", "t.json", inv, error));
    EXPECT_NE(error.find("t.json: not valid JSON"), std::string::npos) << error;
}

TEST(AdInventoryFile, ABadFileLeavesAGameWhoseAdsNeverFill) {
    // The process id keeps test processes that run side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kerb-ads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "ads.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the load below reads it.
    std::ofstream(file) << "{\"adapters\": 3}";
    Engine engine;
    install_packages(engine);
    // Puts in an inventory that fills each load. The "No fill." at the end of the test can then
    // only come from the failed reads having replaced or disabled it.
    ad_inventory(engine) = small_inventory();
    std::string error;
    EXPECT_FALSE(load_ad_inventory(engine, file, error));
    EXPECT_EQ(error, file.string() + ": /adapters: must be an array; ads will not fill");
    EXPECT_TRUE(engine.log().contains(error));
    // Counted after the first fault has been logged, so the check below sees only what the absent
    // file adds.
    const std::size_t lines = engine.log().size();
    EXPECT_FALSE(load_ad_inventory(engine, dir / "absent.json", error));
    EXPECT_NE(error.find("no such file"), std::string::npos);
    EXPECT_EQ(engine.log().size(), lines) << "a folder without ads is not a fault";
    // A folder given in place of the file exists but cannot be read. Unlike an absent file, it
    // gets the message that ads will not fill.
    EXPECT_FALSE(load_ad_inventory(engine, dir, error));
    EXPECT_EQ(error, dir.string() + ": cannot be read; ads will not fill");

    Journal journal;
    auto banner = MobileAds::of(engine).create_banner("unit", AdSize::banner(), AdPosition::top);
    banner->set_listener(journal.listener());
    banner->load(AdRequest::Builder().build());
    for (int i = 0; i < 3; ++i) engine.frame(kFrame);
    EXPECT_EQ(journal.take(), (Events{"failed:3 No fill."}));
    std::filesystem::remove_all(dir);
}

// ---- loads ----

TEST_F(Network, ALoadAnswersAfterItsFramesOnTheCallbackThread) {
    auto banner = ads->create_banner("unit", AdSize::banner(), AdPosition::top);
    banner->set_listener(journal.listener());
    banner->load(AdRequest::Builder().build());
    // Two of the three load frames: one short of the answer, so an early event would show here.
    frames(2);
    EXPECT_TRUE(journal.take().empty());
    EXPECT_FALSE(banner->is_loaded());
    frames(1);
    EXPECT_EQ(journal.take(), (Events{"loaded"}));
    EXPECT_TRUE(banner->is_loaded());
    // Read after "loaded" has arrived, as the flag is also true for a journal with no events.
    EXPECT_TRUE(journal.all_off_main);
}

TEST_F(Network, LoadsFailWithTheCodeAndMessageTheyWereGiven) {
    // The cases set the fill mode against the inventory's rate and against a forced code.
    // Fill::always loads even at rate 0, Fill::never fails even at rate 1, and a forced code beats
    // Fill::always. Code 7 is not in the failures, so its message is made from the number.
    struct Case {
        const char* what;
        MobileAds::Fill fill;
        float fill_rate;
        std::optional<int> forced;
        std::string answer;
    };
    const Case cases[] = {
        {"never fills", MobileAds::Fill::never, 1, std::nullopt, "failed:3 No fill."},
        {"the inventory says nothing fills", MobileAds::Fill::inventory, 0, std::nullopt, "failed:3 No fill."},
        {"always fills", MobileAds::Fill::always, 0, std::nullopt, "loaded"},
        {"a forced code", MobileAds::Fill::always, 1, 2, "failed:2 Network error."},
        {"a code the file does not list", MobileAds::Fill::always, 1, 7, "failed:7 Error code 7."},
    };
    for (const Case& c : cases) {
        ads->set_fill(c.fill);
        ad_inventory(engine).of(AdKind::interstitial).fill_rate = c.fill_rate;
        auto ad = ads->create_interstitial("unit");
        ad->set_listener(journal.listener());
        // Set before load(), so that this request is the one that fails.
        if (c.forced) ads->fail_next_load(AdKind::interstitial, *c.forced);
        ad->load(AdRequest::Builder().build());
        frames(3);
        EXPECT_EQ(journal.take(), (Events{c.answer})) << c.what;
        EXPECT_EQ(ad->is_loaded(), c.answer == "loaded") << c.what;
    }
}

TEST_F(Network, EveryRequestIsKeptAsItArrived) {
    // The tag is changed between the two loads. The first record must still say yes afterwards,
    // which shows that a record holds the configuration of its own moment and not the current one.
    ads->set_request_configuration({ChildDirectedTag::yes});
    auto banner = ads->create_banner("banner-unit", AdSize::banner(), AdPosition::top_right);
    banner->load(AdRequest::Builder().add_extra("npa", "1").add_test_device("DEVICE").build());
    ads->set_request_configuration({ChildDirectedTag::no});
    auto video = ads->create_rewarded("video-unit");
    video->load(AdRequest::Builder().build());
    // No frame has run yet, so requests are recorded when load() is called and not when they are
    // answered.
    ASSERT_EQ(ads->requests().size(), 2u);
    const RequestRecord& a = ads->requests()[0];
    EXPECT_EQ(a.kind, AdKind::banner);
    EXPECT_EQ(a.unit_id, "banner-unit");
    EXPECT_EQ(a.extras, (std::map<std::string, std::string>{{"npa", "1"}}));
    EXPECT_EQ(a.test_devices, (std::vector<std::string>{"DEVICE"}));
    EXPECT_EQ(a.child_directed, ChildDirectedTag::yes);
    // The position is recorded as a number: 3 for top_right here, and -1 below for a video, which
    // has no position.
    EXPECT_EQ(a.position, 3);
    const RequestRecord& b = ads->requests()[1];
    EXPECT_EQ(b.kind, AdKind::rewarded);
    EXPECT_EQ(b.child_directed, ChildDirectedTag::no);
    EXPECT_EQ(b.position, -1);
    EXPECT_TRUE(b.extras.empty());
}

TEST_F(Network, ADestroyedOrDroppedAdRaisesNothingMore) {
    auto banner = ads->create_banner("unit", AdSize::banner(), AdPosition::top);
    banner->set_listener(journal.listener());
    banner->load(AdRequest::Builder().build());
    // Destroyed while its load is under way and while the test still holds the pointer. The
    // interstitial below takes the other way out, with its pointer dropped.
    banner->destroy();
    auto dropped = ads->create_interstitial("unit");
    dropped->set_listener(journal.listener());
    dropped->load(AdRequest::Builder().build());
    dropped.reset();
    // Two frames more than a load takes, so a late answer would have arrived.
    frames(5);
    EXPECT_TRUE(journal.take().empty());
    EXPECT_EQ(ads->on_screen(AdKind::banner), nullptr);
}

TEST_F(Network, FillsReplayWithTheSeed) {
    // Each call builds its own engine, so the seed is the one thing that differs between draws.
    // The result has one character per load, '1' for filled and '0' for not.
    auto draw = [](std::uint64_t seed) {
        Engine e(EngineConfig{seed});
        install_packages(e);
        ad_inventory(e) = small_inventory();
        ad_inventory(e).of(AdKind::banner).fill_rate = 0.5f;
        std::string fills;
        auto banner = MobileAds::of(e).create_banner("unit", AdSize::banner(), AdPosition::top);
        for (int i = 0; i < 24; ++i) {
            banner->load(AdRequest::Builder().build());
            for (int f = 0; f < 3; ++f) e.frame(kFrame);
            fills += banner->is_loaded() ? '1' : '0';
        }
        return fills;
    };
    const std::string a = draw(7);
    EXPECT_EQ(a, draw(7));
    // Both outcomes must occur at rate 0.5. A string of one repeated digit would match its replay
    // whatever the seed did.
    EXPECT_NE(a.find('1'), std::string::npos);
    EXPECT_NE(a.find('0'), std::string::npos);
}

TEST_F(Network, InitialisationReportsEveryAdapterOnTheCallbackThread) {
    AdapterStatusMap got;
    bool off_main = false;
    // The capture reads the thread id here, on the test's thread. Reading it inside the handler
    // would give the callback thread and compare it with itself.
    ads->initialize([&, main = std::this_thread::get_id()](const AdapterStatusMap& m) {
        got = m;
        off_main = std::this_thread::get_id() != main;
    });
    // Nothing is reported from inside initialize() itself; the answer waits for a frame.
    EXPECT_TRUE(got.empty());
    frames(1);
    EXPECT_EQ(got, (AdapterStatusMap{{"First", AdapterState::ready}, {"Second", AdapterState::not_ready}}));
    EXPECT_TRUE(off_main);
}

// ---- full-screen ads ----

TEST_F(Network, AnInterstitialClosesByItselfInAScriptedRunUnlessHeld) {
    auto ad = loaded(ads->create_interstitial("unit"));
    ad->show();
    EXPECT_EQ(journal.take(), (Events{"opening"})) << "opening is raised as the ad shows";
    EXPECT_EQ(ads->shown(), ad.get());
    // One frame short of auto_close_frames, which is 10. The next frame closes the ad.
    frames(9);
    EXPECT_TRUE(journal.take().empty());
    frames(1);
    EXPECT_EQ(journal.take(), (Events{"closed"}));
    EXPECT_EQ(ads->shown(), nullptr);
    EXPECT_FALSE(ad->is_loaded()) << "an interstitial shows once";

    // A new ad is needed, since the first was spent by being shown.
    ad = loaded(ads->create_interstitial("unit"));
    ads->set_hold(true);
    ad->show();
    // Four times the 10 frames after which the ad would have closed by itself.
    frames(40);
    EXPECT_EQ(journal.take(), (Events{"opening"}));
    EXPECT_TRUE(ads->close_shown());
    EXPECT_EQ(journal.take(), (Events{"closed"}));
    // With nothing on screen there is nothing to close, and the result says so.
    EXPECT_FALSE(ads->close_shown());
}

TEST_F(Network, APlayerClosesAnInterstitialOnlyOnceItsButtonShows) {
    // Without the script the ad no longer closes itself at 10 frames, so only the button can end
    // it.
    ads->set_scripted(false);
    auto ad = loaded(ads->create_interstitial("unit"));
    ad->show();
    journal.take();
    GameObject& close = *drawn("FullScreen").child("CloseButton");
    EXPECT_TRUE(drawn("FullScreen").active_in_hierarchy());
    // One frame short of close_button_frames, which is 5.
    frames(4);
    EXPECT_FALSE(close.active_in_hierarchy());
    ads->CloseButton();  // pressed too early, as a stale tap would
    EXPECT_EQ(ads->shown(), ad.get());
    frames(1);
    EXPECT_TRUE(close.active_in_hierarchy());
    // Far past the 10 frames of a scripted run.
    frames(100);
    EXPECT_EQ(ads->shown(), ad.get()) << "a player's ad waits for its button";
    EXPECT_TRUE(close.get_component<Button>()->click());
    EXPECT_EQ(journal.take(), (Events{"closed"}));
    EXPECT_FALSE(drawn("FullScreen").active_in_hierarchy());
}

TEST_F(Network, AVideoPaysAtItsEndAndNeverForAnEarlyClose) {
    auto video = loaded(ads->create_rewarded("unit"));
    video->show();
    // One frame short of video_frames, which is 8, so the close comes before the reward is due and
    // the journal shows none.
    frames(7);
    EXPECT_TRUE(ads->close_shown());
    EXPECT_EQ(journal.take(), (Events{"opening", "closed"}));

    video = loaded(ads->create_rewarded("unit"));
    video->show();
    // The eighth frame ends the video and pays. The ad stays up until auto_close_frames, 4 for
    // this kind, have passed as well.
    frames(8);
    EXPECT_EQ(journal.take(), (Events{"opening", "reward:2.5 coins"}));
    frames(4);
    EXPECT_EQ(journal.take(), (Events{"closed"})) << "a scripted run closes the video after its reward";

    video = loaded(ads->create_rewarded("unit"));
    video->show();
    // Ends the video in one call, with no frames run: the reward comes first and the close after
    // it.
    EXPECT_TRUE(ads->finish_shown());
    EXPECT_EQ(journal.take(), (Events{"opening", "reward:2.5 coins", "closed"}));
}

TEST_F(Network, AVideoThatCannotShowSaysSo) {
    auto video = ads->create_rewarded("unit");
    video->set_listener(journal.listener());
    // Shown without a load. The failure is raised at once, with no "opening" before it.
    video->show();
    EXPECT_EQ(journal.take(), (Events{"failed to show:The ad is not ready to be shown."}));
    video = loaded(ads->create_rewarded("unit"));
    // The code is looked up in the failures of the inventory, where 2 is "Network error."
    ads->fail_next_show(2);
    video->show();
    EXPECT_EQ(journal.take(), (Events{"failed to show:Network error."}));
    EXPECT_EQ(ads->shown(), nullptr);
    EXPECT_FALSE(video->is_loaded()) << "a failed show spends the video";
}

// ---- what is drawn ----

TEST_F(Network, BannerViewsAreDrawnAtTheirPositionUntilHidden) {
    auto banner = loaded(ads->create_banner("unit", AdSize::banner(), AdPosition::bottom_left));
    GameObject& drawn_banner = drawn("Banner");
    EXPECT_TRUE(drawn_banner.active_in_hierarchy());
    // Canvas coordinates start at the bottom left, so a banner at bottom_left has its corner at 0,
    // 0.
    const Rect r = drawn_banner.get_component<UIRect>()->canvas_rect();
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 0);
    // Only the 320 by 50 shape is checked, as the drawn size need not equal the ad's size in
    // pixels.
    EXPECT_FLOAT_EQ(r.width / r.height, 320.0f / 50.0f);
    banner->hide();
    // The frame gives the drawn object time to follow the call. The test looks at it only after a
    // frame has run.
    frames(1);
    EXPECT_FALSE(drawn_banner.active_in_hierarchy());
    banner->show();
    frames(1);
    EXPECT_TRUE(drawn_banner.active_in_hierarchy());
    EXPECT_TRUE(drawn_banner.get_component<Button>()->click());
    // One tap raises the whole visit to the advertiser at once: opened, left the game, closed.
    EXPECT_EQ(journal.take(), (Events{"opening", "left", "closed"}));

    auto rect = loaded(ads->create_banner("unit", AdSize::medium_rectangle(), AdPosition::top_right));
    // The size decides the kind. A medium rectangle made through create_banner() is counted and
    // drawn as a rectangle, under an object of its own.
    EXPECT_EQ(rect->kind(), AdKind::rectangle);
    EXPECT_TRUE(drawn("Rectangle").active_in_hierarchy());
    rect->destroy();
    frames(1);
    EXPECT_FALSE(drawn("Rectangle").active_in_hierarchy());
}

TEST_F(Network, AToastStaysUpForItsFrames) {
    ads->show_toast("Hello");
    frames(1);
    EXPECT_TRUE(drawn("Toast").active_in_hierarchy());
    EXPECT_EQ(drawn("Toast").child("Text")->get_component<Text>()->text, "Hello");
    // With the frame above this makes 6, the toast_frames of the inventory, so the toast is gone.
    frames(5);
    EXPECT_FALSE(drawn("Toast").active_in_hierarchy());
    // The list keeps the text after the toast has left the screen.
    EXPECT_EQ(ads->toasts(), (std::vector<std::string>{"Hello"}));
}

TEST_F(Network, TheNetworkSurvivesSceneLoads) {
    engine.register_scene("A", [](Engine&, Scene&, std::string&) { return true; });
    engine.set_build_scenes({"A"});
    auto banner = loaded(ads->create_banner("unit", AdSize::banner(), AdPosition::top));
    engine.load_scene("A");
    frames(2);
    // The same object, not a new one made for the new scene, so pointers held by the game stay
    // good.
    EXPECT_EQ(MobileAds::find(engine), ads);
    EXPECT_TRUE(drawn("Banner").active_in_hierarchy());
}

// ---- threads (also run under ThreadSanitizer by the test command) ----

// Events run on the network's thread without lockstep, while the main thread loads scenes
// whose objects come and go; the handlers' work reaches the main thread, all of it, in order.
TEST(AdsThread, EventsRaisedWhileScenesLoadReachTheMainThreadInOrder) {
    Engine engine;
    install_packages(engine);
    AdInventory inv = small_inventory();
    // The shortest load the file format allows, so answers keep arriving while scenes change.
    for (AdKind k : kAdKinds) inv.of(k).load_frames = 1;
    ad_inventory(engine) = inv;
    for (const char* name : {"A", "B"})
        engine.register_scene(name, [](Engine& e, Scene&, std::string&) {
            // Gives each scene objects to create and destroy while events run on the other thread.
            for (int i = 0; i < 20; ++i) e.create_object("Filler" + std::to_string(i));
            return true;
        });
    engine.set_build_scenes({"A", "B"});
    MobileAds& ads = MobileAds::of(engine);
    // Frames no longer wait for the callback thread, so handlers really do overlap the scene
    // loads.
    ads.set_lockstep(false);

    const std::thread::id main = std::this_thread::get_id();
    // Atomic because the callback thread counts while the test's thread reads.
    std::atomic<int> raised{0}, off_main{0};
    std::vector<int> ran;  // main thread only
    bool all_on_main = true;
    // Holds the banners for the whole test, since an ad that is dropped raises nothing more.
    std::vector<std::shared_ptr<BannerView>> banners;
    for (int i = 0; i < 8; ++i) {
        auto b = ads.create_banner("unit", AdSize::banner(), AdPosition::top);
        AdListener l;
        l.on_loaded = [&, i] {
            // The number is taken on the callback thread, where events run one after another, so
            // it is also the order in which the work below is posted. It is copied into that work,
            // and the main thread should therefore see 0, 1, 2 and so on.
            const int n = raised++;
            if (std::this_thread::get_id() != main) ++off_main;
            // Writes to the log from the callback thread while the main thread is using the
            // engine.
            engine.log().write("loaded " + std::to_string(i));
            ads.execute_in_update([&, n] {
                all_on_main = all_on_main && std::this_thread::get_id() == main;
                ran.push_back(n);
            });
        };
        b->set_listener(std::move(l));
        banners.push_back(std::move(b));
    }
    for (int f = 0; f < 200; ++f) {
        // A scene load on each third frame, the two scenes taking turns: frame 0 loads B, frame 3
        // loads A, frame 6 loads B.
        if (f % 3 == 0) engine.load_scene(f % 2 ? "A" : "B");
        for (auto& b : banners) b->load(AdRequest::Builder().build());
        engine.frame(kFrame);
    }
    engine.frame(kFrame);  // the last loads answer
    // Waits until the handlers have run and posted their work. The frame after it then runs that
    // work; without the wait, some of it could still be missing from the count.
    ads.wait_for_events();
    engine.frame(kFrame);
    // With no events at all the checks below would pass without proving anything.
    EXPECT_GT(raised.load(), 0);
    EXPECT_EQ(off_main.load(), raised.load());
    EXPECT_TRUE(all_on_main);
    // Stops the test on a lost or doubled piece of work before the loop compares the order.
    ASSERT_EQ(static_cast<int>(ran.size()), raised.load());
    for (std::size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i], static_cast<int>(i)) << "posted work keeps its order";
}

// ---- the callback thread, threaded and inline (the browser build has no threads) ----

class CallbackModes : public ::testing::TestWithParam<bool> {};

TEST_P(CallbackModes, EventsRunOnceEachInTheOrderRaisedAndThoseAnEventRaisesWaitTheirTurn) {
    // True runs events on a separate thread, false runs them inline. The expectations are the same
    // for both.
    CallbackThread events(GetParam());
    EXPECT_EQ(events.threaded(), GetParam());
    std::mutex m;
    std::vector<std::string> ran;
    auto log = [&](std::string what) {
        std::lock_guard lock(m);
        ran.push_back(std::move(what));
    };
    events.raise([&] {
        log("first begins");
        // Raised from inside an event: on the thread it queues behind this one; inline it
        // must not run in the middle of it either.
        events.raise([&] { log("raised by first"); });
        log("first ends");
    });
    // Waits for the nested event too, so "raised by first" lands before "second" in both modes.
    events.wait_idle();
    events.raise([&] { log("second"); });
    events.raise([&] { log("third"); });
    events.wait_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first begins", "first ends", "raised by first", "second", "third"}));
    // Three raised by the test and one raised from inside the first event.
    EXPECT_EQ(events.delivered(), 4u);
}

TEST_P(CallbackModes, EventsRunOnTheirOwnThreadOnlyWhenThreaded) {
    CallbackThread events(GetParam());
    // Needs no lock: wait_idle() returns after the event has run, so the read below follows the
    // write.
    std::thread::id where;
    events.raise([&] { where = std::this_thread::get_id(); });
    events.wait_idle();
    // Inline, the two ids are equal and the comparison gives false, which is the parameter;
    // threaded, both sides are true.
    EXPECT_EQ(where != std::this_thread::get_id(), GetParam());
    // Stopped and raised again, it still delivers.
    events.stop();
    bool again = false;
    events.raise([&] { again = true; });
    events.wait_idle();
    EXPECT_TRUE(again);
    // The count carries on across stop(): one event before it and one after.
    EXPECT_EQ(events.delivered(), 2u);
}

// The names end up in the test names, so a failure shows which mode broke.
INSTANTIATE_TEST_SUITE_P(AdsEvents, CallbackModes, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Inline"; });
