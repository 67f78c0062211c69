// Scene loading: synchronous and background loads, failures and unknown names.
#include <gtest/gtest.h>

#include "probe.hpp"
#include "../support/frame.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// Lives on a-root in scene A and drives a background load from a coroutine. The tests start it,
// then follow the load through the handle it leaves in load.
class Loader : public Behaviour {
public:
    // Null until LoadScene has started. It is shared so that a test can keep its own copy.
    std::shared_ptr<AsyncLoad> load;
    std::vector<float> seen;
    std::string target = "B";
    // Copied to the handle once, when the load starts. Changing it later does not affect a load in
    // progress.
    bool allow = true;
    // start_coroutine runs this up to the first co_await before returning, so load is already set
    // when the caller reads it on the next line.
    Task LoadScene() {
        load = engine().load_scene_async(target);
        load->allow_scene_activation = allow;
        while (!load->is_done()) {
            seen.push_back(load->progress());
            co_await next_frame();
        }
    }
};

struct Scenes : ::testing::Test {
    // Members are destroyed in reverse order of declaration, so this has to stay above engine.
    Journal journal;  // outlives the engine, whose teardown still writes to it
    Engine engine;
    void SetUp() override {
        register_probe(engine);
        // The order gives the build indices: A is 0, B is 1, Broken is 2.
        engine.set_build_scenes({"A", "B", "Broken"});
        engine.register_scene("A", [](Engine& e, Scene&, std::string&) {
            e.create_object("a-root").add_component<Loader>();
            return true;
        });
        // Captures the fixture so that each probe built for B writes to the shared journal under
        // the id "b".
        engine.register_scene("B", [this](Engine& e, Scene&, std::string&) {
            auto& p = e.create_object("b-root").add_component<Probe>();
            p.journal = &journal;
            p.id = "b";
            return true;
        });
        // Makes an object before it fails, so that a test can check that a failed build leaves
        // nothing behind. The error text ends up in the log message.
        engine.register_scene("Broken", [](Engine& e, Scene&, std::string& error) {
            e.create_object("half-made");
            error = "objects[3].components[0]: unknown type Nope";
            return false;
        });
        // A fatal failure in SetUp keeps the test body from running, so each test can rely on A
        // being active.
        ASSERT_TRUE(engine.load_scene_now("A"));
    }
    // Dereferences the result of find, so it may be called only while a-root exists, that is,
    // before another scene replaces A.
    Loader& loader() { return *engine.find("a-root")->get_component<Loader>(); }
};
}  // namespace

TEST_F(Scenes, LoadsByNameOrPositionAtTheNextFrame) {
    engine.load_scene(1);
    // load_scene only records the request; the switch happens inside the next frame.
    EXPECT_EQ(engine.active_scene()->name(), "A");
    engine.frame(kFrame);
    EXPECT_EQ(engine.active_scene()->name(), "B");
    EXPECT_EQ(engine.active_scene()->build_index(), 1);
    engine.load_scene("A");
    engine.frame(kFrame);
    EXPECT_EQ(engine.active_scene()->name(), "A");
}

TEST_F(Scenes, UnknownNamesAndPositionsAreLoggedAndIgnored) {
    engine.load_scene("Level99");
    engine.load_scene(42);
    engine.frame(kFrame);
    EXPECT_EQ(engine.active_scene()->name(), "A");
    EXPECT_TRUE(engine.log().contains("Scene 'Level99' couldn't be loaded because it is not in the build's scene list"));
    EXPECT_TRUE(engine.log().contains("Scene with build index 42 couldn't be loaded because it is not in the build's scene list"));
    // Even for an unknown name the handle is non-null and already done, so a loop that waits on
    // is_done ends at once.
    auto op = engine.load_scene_async("Level99");
    EXPECT_TRUE(op->is_done());
    EXPECT_TRUE(op->failed());
}

TEST_F(Scenes, AFailedBuildLeavesTheRunningSceneAndCreatesNothing) {
    // Follows this particular object, so a rebuilt A with a new a-root would not pass for the
    // running scene left alone.
    Ref<GameObject> a_root = ref(engine.find("a-root"));
    engine.load_scene("Broken");
    engine.frame(kFrame);
    EXPECT_EQ(engine.active_scene()->name(), "A");
    EXPECT_TRUE(a_root);
    EXPECT_EQ(engine.find("half-made"), nullptr);
    EXPECT_TRUE(engine.log().contains("Scene 'Broken' could not be loaded: objects[3].components[0]: unknown type Nope"));
}

TEST_F(Scenes, BackgroundLoadReportsProgressThenActivates) {
    loader().start_coroutine(loader().LoadScene());
    auto op = loader().load;  // the handle outlives the loader's scene
    std::vector<float> progress{op->progress()};
    int frames = 0;
    // The limit turns a load that never finishes into a failed assertion instead of an endless
    // loop.
    while (!op->is_done() && frames < 50) {
        engine.frame(kFrame);
        ++frames;
        progress.push_back(op->progress());
    }
    ASSERT_TRUE(op->is_done());
    EXPECT_EQ(engine.active_scene()->name(), "B");
    EXPECT_EQ(count(journal, "b.awake"), 1);
    // 0 at the start, rising over several frames to 0.9, then 1 once active.
    EXPECT_FLOAT_EQ(progress.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // One sample is taken before the loop and one after each frame, so the second to last is from
    // the frame just before activation.
    EXPECT_FLOAT_EQ(progress[progress.size() - 2], 0.9f);
    EXPECT_GE(frames, 4);
    // Equal neighbours still count as sorted: progress may pause but must not fall.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // 0.45 is one of the steps: a bar of 112 x progress shows 50 there.
    EXPECT_NE(std::find_if(progress.begin(), progress.end(), [](float p) { return std::fabs(p - 0.45f) < 1e-6f; }), progress.end());
}

TEST_F(Scenes, ActivationCanBeHeldAt09) {
    // Must come before LoadScene starts, because the flag is copied there.
    loader().allow = false;
    loader().start_coroutine(loader().LoadScene());
    auto op = loader().load;
    for (int i = 0; i < 30; ++i) engine.frame(kFrame);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->is_done());
    EXPECT_EQ(engine.active_scene()->name(), "A");
    // Set on the handle itself, since the loader's allow is no longer read at this point.
    op->allow_scene_activation = true;
    engine.frame(kFrame);
    engine.frame(kFrame);
    EXPECT_TRUE(op->is_done());
    EXPECT_EQ(engine.active_scene()->name(), "B");
}

TEST_F(Scenes, BackgroundLoadIsDeterministic) {
    // Each run has its own engine, so the two frame counts share no state. They match only if the
    // load takes the same number of frames each time.
    auto run = [] {
        Engine e;
        e.set_build_scenes({"A", "B"});
        e.register_scene("A", [](Engine& en, Scene&, std::string&) {
            en.create_object("a");
            return true;
        });
        e.register_scene("B", [](Engine& en, Scene&, std::string&) {
            en.create_object("b");
            return true;
        });
        e.load_scene_now("A");
        auto op = e.load_scene_async("B");
        int frames = 0;
        while (!op->is_done()) {
            e.frame(kFrame);
            ++frames;
        }
        return frames;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(Scenes, SceneChangeSavesThePreferences) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kerb-scene-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine.prefs().open(dir / "prefs.dat");
    engine.prefs().set_int("level", 3);
    // Shows that set_int alone does not save, so the clean state after the frame comes from the
    // scene change.
    EXPECT_TRUE(engine.prefs().dirty());
    engine.load_scene("B");
    engine.frame(kFrame);
    EXPECT_FALSE(engine.prefs().dirty());
    Log log;
    // A second instance has none of the first one's memory, so the 3 it returns must have come
    // from the file.
    Prefs reread(log);
    reread.open(dir / "prefs.dat");
    EXPECT_EQ(reread.get_int("level"), 3);
    std::filesystem::remove_all(dir);
}
