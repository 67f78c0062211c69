// The life cycle and the frame order of the engine's contract.
#include <gtest/gtest.h>

#include "probe.hpp"
#include "../support/frame.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// A scene of two probes, built in code, loaded through the scene list.
struct SceneFixture : ::testing::Test {
    Journal journal;  // outlives the engine, whose teardown still writes to it
    Engine engine;
    void SetUp() override {
        register_probe(engine);
        engine.set_build_scenes({"A", "B"});
        for (const char* name : {"A", "B"}) {
            // The builder runs at each load, long after this loop, so it holds its own copy of the
            // name pointer. Capturing the loop variable by reference would leave it dangling.
            engine.register_scene(name, [this, name](Engine& e, Scene&, std::string&) {
                GameObject& root = e.create_object(std::string(name) + "root");
                Probe& p = root.add_component<Probe>();
                // Setting the journal after add_component is early enough here: no hook runs until
                // the scene is live, and by then both probes have their journal and id.
                p.journal = &journal;
                p.id = std::string(name) + "1";
                GameObject& child = e.create_object(std::string(name) + "child", &root);
                Probe& q = child.add_component<Probe>();
                q.journal = &journal;
                q.id = std::string(name) + "2";
                return true;
            });
        }
    }
};
}  // namespace

TEST_F(SceneFixture, SceneCreationWakesAndEnablesEverythingBeforeAnyStart) {
    ASSERT_TRUE(engine.load_scene_now("A"));
    // Built objects get nothing until the scene is live; then awake and on_enable for all.
    const Journal expected_creation = {"A1.awake", "A1.on_enable", "A2.awake", "A2.on_enable"};
    // The order follows the hierarchy, the root before its child, and each probe gets awake and
    // on_enable together before the next one's turn.
    EXPECT_EQ(journal, expected_creation);
    engine.frame(kFrame);
    // First frame at 1/60 s holds no fixed step: starts, then updates, then late updates.
    const Journal expected_frame = {"A1.awake",  "A1.on_enable",  "A2.awake",      "A2.on_enable", "A1.start",
                                    "A2.start",  "A1.update",     "A2.update",     "A1.late_update", "A2.late_update"};
    EXPECT_EQ(journal, expected_frame);
}

TEST_F(SceneFixture, FixedStepsComeBeforeUpdateAndStartBeforeTheFirstFixedStep) {
    ASSERT_TRUE(engine.load_scene_now("A"));
    journal.clear();
    engine.frame(0.05);  // two fixed steps and a bit
    // A step is 0.02 s, so 0.05 s holds two with 0.01 s left over. Both probes finish the first
    // step before either begins the second.
    const Journal expected = {"A1.start",        "A2.start",        "A1.fixed_update", "A2.fixed_update", "A1.fixed_update",
                              "A2.fixed_update", "A1.update",       "A2.update",       "A1.late_update",  "A2.late_update"};
    EXPECT_EQ(journal, expected);
}

TEST_F(SceneFixture, SceneChangeTearsDownTheOldSceneAtTheNextFrame) {
    ASSERT_TRUE(engine.load_scene_now("A"));
    engine.frame(kFrame);
    journal.clear();
    // Only asks for the change; the swap itself happens in the next frame, before that frame's
    // updates.
    engine.load_scene("B");
    EXPECT_EQ(engine.active_scene()->name(), "A") << "a synchronous load waits for the next frame";
    engine.frame(kFrame);
    EXPECT_EQ(engine.active_scene()->name(), "B");
    const auto disable_a = index_of(journal, "A1.on_disable");
    const auto destroy_a = index_of(journal, "A1.on_destroy");
    const auto awake_b = index_of(journal, "B1.awake");
    const auto start_b = index_of(journal, "B1.start");
    // A missing entry has a negative index, which would satisfy the "comes before" checks below
    // without the hook having run.
    ASSERT_GE(disable_a, 0);
    EXPECT_LT(disable_a, destroy_a);
    EXPECT_LT(destroy_a, awake_b);
    EXPECT_LT(index_of(journal, "B2.on_enable"), start_b);
    EXPECT_EQ(count(journal, "A1.update"), 0) << "the old scene does not run in the frame that replaces it";
    EXPECT_EQ(count(journal, "B1.update"), 1);
}

TEST_F(SceneFixture, KeptObjectsSurviveEveryLoad) {
    ASSERT_TRUE(engine.load_scene_now("A"));
    Probe& keeper = add_probe(engine, journal, "keeper");
    engine.dont_destroy_on_load(keeper.object());
    // A Ref turns null when its object is destroyed, so the loop can test for survival without
    // touching a dead object.
    Ref<GameObject> kept = ref(&keeper.object());
    // Goes back to A in between, so the kept object also outlives a second load of the scene it
    // was created in.
    for (const char* next : {"B", "A", "B"}) {
        engine.load_scene(next);
        engine.frame(kFrame);
        ASSERT_TRUE(kept) << next;
        EXPECT_EQ(engine.find("keeper"), kept.get());
    }
    // Not just alive but undisturbed: a load neither disables the kept object nor wakes it again.
    EXPECT_EQ(count(journal, "keeper.on_disable"), 0);
    EXPECT_EQ(count(journal, "keeper.awake"), 1);
}

TEST(Lifecycle, ActivationRunsAwakeOnceAndEnableEachTime) {
    Journal j;
    Engine engine;
    // The last argument creates the object inactive, which holds back awake until the first
    // activation.
    Probe& p = add_probe(engine, j, "p", nullptr, false);
    EXPECT_TRUE(j.empty()) << "an inactive object's behaviour does not wake";
    p.object().set_active(true);
    p.object().set_active(false);
    p.object().set_active(true);
    const Journal expected = {"p.awake", "p.on_enable", "p.on_disable", "p.on_enable"};
    EXPECT_EQ(j, expected);
    j.clear();
    // Switching the component off and on gives the same hooks as hiding and showing its object,
    // again without a second awake. No frame has run yet, so start is still due and comes once, in
    // the frame below.
    p.set_enabled(false);
    p.set_enabled(true);
    engine.frame(kFrame);
    const Journal expected2 = {"p.on_disable", "p.on_enable", "p.start", "p.update", "p.late_update"};
    EXPECT_EQ(j, expected2);
}

// What counts is the whole chain of active flags. "child" has its own flag set and follows the
// parent both ways; "hidden" has its own flag cleared, so it never wakes and has nothing to
// disable either.
TEST(Lifecycle, ParentActivationReachesChildrenButNotInactiveOnes) {
    Journal j;
    Engine engine;
    Probe& parent = add_probe(engine, j, "parent", nullptr, false);
    add_probe(engine, j, "child", &parent.object());
    Probe& hidden = add_probe(engine, j, "hidden", &parent.object(), false);
    EXPECT_TRUE(j.empty());
    parent.object().set_active(true);
    EXPECT_EQ(count(j, "child.awake"), 1);
    EXPECT_EQ(count(j, "hidden.awake"), 0);
    EXPECT_FALSE(hidden.object().active_in_hierarchy());
    parent.object().set_active(false);
    EXPECT_EQ(count(j, "child.on_disable"), 1);
    EXPECT_EQ(count(j, "hidden.on_disable"), 0);
}

TEST(Lifecycle, GoingToTheBackgroundReachesEveryListeningBehaviourOncePerChange) {
    Journal j;
    Engine engine;
    Probe& first = add_probe(engine, j, "first");
    add_probe(engine, j, "hidden", nullptr, false);
    Probe& off = add_probe(engine, j, "off");
    off.set_enabled(false);
    Probe& silenced = add_probe(engine, j, "silenced");
    engine.frame(kFrame);
    add_probe(engine, j, "unstarted");  // enabled, not started yet: it listens too
    // The first listener's answer hides a later one, which then hears nothing.
    first.on_application_pause_hook = [&](Probe&) { silenced.object().set_active(false); };
    j.clear();
    EXPECT_FALSE(engine.application_paused());
    engine.set_application_paused(true);
    engine.set_application_paused(true);  // focus lost and the app backgrounded: one change
    EXPECT_TRUE(engine.application_paused());
    // The silenced probe's on_disable falls between the two notices because the hook runs inside
    // the first one. "hidden" and "off" hear nothing, and the repeated call adds no entries.
    const Journal paused = {"first.application_pause", "silenced.on_disable", "unstarted.application_pause"};
    EXPECT_EQ(j, paused);
    j.clear();
    first.on_application_pause_hook = nullptr;
    engine.set_application_paused(false);
    // The silenced probe is still hidden, so it misses the return as well.
    const Journal back = {"first.application_resume", "unstarted.application_resume"};
    EXPECT_EQ(j, back);
}

TEST(Lifecycle, StartNeverRunsInsideTheCallThatActivated) {
    Journal j;
    Engine engine;
    Probe& late = add_probe(engine, j, "late", nullptr, false);
    Probe& trigger = add_probe(engine, j, "trigger");
    // True just while set_active is running, so that late's update hook can tell whether it was
    // called from inside it.
    bool inside = false;
    trigger.on_update_hook = [&](Probe&) {
        // Makes the activation happen once; in the second frame late is already active.
        if (late.object().active_self()) return;
        inside = true;
        late.object().set_active(true);
        inside = false;
    };
    late.on_update_hook = [&](Probe&) { EXPECT_FALSE(inside); };
    engine.frame(kFrame);
    // Late was created before the trigger but joined during the update phase, after this frame's
    // starts. Its start waits for the second frame, and without a start there is no late update.
    EXPECT_EQ(count(j, "late.start"), 0) << "activated during update: it joins from the next phase";
    EXPECT_EQ(count(j, "late.late_update"), 0) << "no late update before its start";
    engine.frame(kFrame);
    EXPECT_EQ(count(j, "late.start"), 1);
    EXPECT_LT(index_of(j, "late.start"), index_of(j, "late.update"));
}

// destroy() marks the object, and the removal comes at the end of the frame, with its children
// included. Code running later in the same frame can still use the object.
TEST(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
    Journal j;
    Engine engine;
    Probe& victim = add_probe(engine, j, "victim");
    Probe& child = add_probe(engine, j, "victimchild", &victim.object());
    Probe& killer = add_probe(engine, j, "killer");
    Ref<GameObject> victim_ref = ref(&victim.object());
    Ref<Probe> child_ref = ref(&child);
    engine.frame(kFrame);
    killer.on_update_hook = [&](Probe&) {
        // In the later frames the Ref is null, so the hook does not try to destroy an object that
        // is gone.
        if (GameObject* v = victim_ref.get()) {
            engine.destroy(*v);
            EXPECT_TRUE(victim_ref) << "still there for the rest of the frame";
        }
    };
    j.clear();
    engine.frame(kFrame);
    EXPECT_FALSE(victim_ref);
    // The component on the child object went with it, although only the parent was passed to
    // destroy().
    EXPECT_FALSE(child_ref);
    EXPECT_EQ(engine.find("victim"), nullptr);
    EXPECT_LT(index_of(j, "victim.on_disable"), index_of(j, "victim.on_destroy"));
    EXPECT_EQ(count(j, "victimchild.on_destroy"), 1);
    EXPECT_EQ(count(j, "victim.late_update"), 1) << "it still late-updates in its last frame";
    j.clear();
    engine.frame(kFrame);
    EXPECT_EQ(count(j, "victim.update"), 0);
}

TEST(Lifecycle, DestroyingAComponentLeavesTheObject) {
    Journal j;
    Engine engine;
    Probe& p = add_probe(engine, j, "p");
    // Taken before the destruction, because p must not be used once the frame below has removed
    // it.
    GameObject& o = p.object();
    engine.destroy(p);
    engine.frame(kFrame);
    EXPECT_EQ(o.get_component<Probe>(), nullptr);
    EXPECT_EQ(count(j, "p.on_destroy"), 1);
    EXPECT_EQ(count(j, "p.update"), 1) << "its last frame still ran";
}

// Time scale and frame length go in; the number of fixed steps and the game time at the end come
// out.
struct ClockCase {
    const char* name;
    double time_scale;
    double frame_dt;
    int frames;
    int fixed_steps;
    double game_time;
};

class FixedSteps : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FixedSteps, CountAndGameTime) {
    const ClockCase& c = GetParam();
    Journal j;
    Engine engine;
    add_probe(engine, j, "p");
    engine.clock().set_time_scale(c.time_scale);
    // Frames add up in floating point, and the totals often end right on a step: ten frames of
    // 0.02 s must give ten steps. Rounding must not lose the last one.
    for (int i = 0; i < c.frames; ++i) engine.frame(c.frame_dt);
    EXPECT_EQ(count(j, "p.fixed_update"), c.fixed_steps);
    EXPECT_NEAR(engine.clock().time(), c.game_time, 1e-9);
    EXPECT_EQ(count(j, "p.update"), c.frames) << "updates run whatever the time scale";
}

// A step is 0.02 s of game time, so 60 frames at half speed give 0.5 / 0.02 = 25 steps. The single
// 1 s frame counts as 1/3 s, which holds 16 whole steps, so a long stall cannot set off a long run
// of catching up.
INSTANTIATE_TEST_SUITE_P(Clock, FixedSteps,
                         ::testing::Values(ClockCase{"one_second", 1.0, 1.0 / 60, 60, 50, 1.0},
                                           ClockCase{"half_speed", 0.5, 1.0 / 60, 60, 25, 0.5},
                                           ClockCase{"stopped", 0.0, 1.0 / 60, 60, 0, 0.0},
                                           ClockCase{"long_frame_capped", 1.0, 1.0, 1, 16, 1.0 / 3.0},
                                           ClockCase{"exact_steps", 1.0, 0.02, 10, 10, 0.2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lifecycle, DeltaTimeInsideFixedStepIsTheStep) {
    Journal j;
    Engine engine;
    Probe& p = add_probe(engine, j, "p");
    // Start at a value no delta can have, so a hook that did not run would fail the test.
    double seen_fixed = -1, seen_update = -1;
    struct Reader : Behaviour {
        double* fixed;
        double* upd;
        void fixed_update() override { *fixed = engine().clock().delta_time(); }
        void update() override { *upd = engine().clock().delta_time(); }
    };
    auto& r = p.object().add_component<Reader>();
    // Set after the component is added, which is in time because the two hooks that use the
    // pointers first run in the frame below.
    r.fixed = &seen_fixed;
    r.upd = &seen_update;
    // Holds one step of 0.02 s, and the two hooks see different values from the same clock call:
    // the step inside fixed_update, the whole frame inside update.
    engine.frame(0.025);
    EXPECT_DOUBLE_EQ(seen_fixed, 0.02);
    EXPECT_DOUBLE_EQ(seen_update, 0.025);
}

namespace {
// Behaviours with one frame hook each, and one with none.
struct Noting : Behaviour {
    // Null until add_noting fills it in, so note() must not be called from a hook that runs during
    // add_component, such as awake.
    Journal* journal = nullptr;
    std::string id;
    void note(const char* what) { journal->push_back(id + "." + what); }
};
struct FixedOnly : Noting {
    void fixed_update() override { note("fixed_update"); }
};
struct UpdateOnly : Noting {
    void update() override { note("update"); }
};
struct LateOnly : Noting {
    void late_update() override { note("late_update"); }
};
// Overrides no frame hook, so it should never show up in the journal, even while it sits between
// the others in creation order.
struct Quiet : Noting {};

// Creates an object and its behaviour under one id, then connects the journal. The return type is
// the concrete one, so the caller can reach the object to destroy it.
template <class T>
T& add_noting(Engine& e, Journal& j, const std::string& id) {
    T& b = e.create_object(id).add_component<T>();
    b.journal = &j;
    b.id = id;
    return b;
}
}  // namespace

// The engine stops calling hooks a behaviour does not have; the calls that remain keep their
// creation order while behaviours leave (their slots close up) and join (from the next phase).
TEST(Lifecycle, FrameHooksReachTheBehavioursThatHaveThemInCreationOrder) {
    Journal j;
    Engine engine;
    FixedOnly& f = add_noting<FixedOnly>(engine, j, "f");
    Quiet& q = add_noting<Quiet>(engine, j, "q");
    add_noting<UpdateOnly>(engine, j, "u");
    add_noting<LateOnly>(engine, j, "l");
    Probe& p = add_probe(engine, j, "p");
    j.clear();
    engine.frame(0.025);  // one fixed step, 0.005 s left over
    // Within a phase the order is that of creation: f before p, u before p, l before p. The probe
    // has every hook and was made last, so it closes each phase. Just p writes a start, as the
    // noting types do not override it.
    EXPECT_EQ(j, (Journal{"p.start", "f.fixed_update", "p.fixed_update", "u.update", "p.update", "l.late_update", "p.late_update"}));

    engine.destroy(f.object());
    engine.destroy(q.object());
    // 0.005 s left over plus 0.005 s makes 0.01 s, short of a step.
    engine.frame(0.005);  // no fixed step; the two go at its end
    j.clear();

    bool spawned = false;
    p.on_update_hook = [&](Probe&) {
        // exchange returns the old value, so the first call goes on to spawn and later ones return
        // at once.
        if (std::exchange(spawned, true)) return;
        add_noting<FixedOnly>(engine, j, "g");
        add_noting<UpdateOnly>(engine, j, "v");
    };
    // The 0.01 s carried over plus 0.015 s gives one step and leaves 0.005 s. That step is over
    // before g exists, and v is created while updates are running, so neither shows up in this
    // frame.
    engine.frame(0.015);  // one fixed step; g and v join during update
    EXPECT_EQ(j, (Journal{"p.fixed_update", "u.update", "p.update", "l.late_update", "p.late_update"}));
    j.clear();
    engine.frame(0.02);
    // With 0.005 s carried over, 0.02 s again holds one step. The newcomers come after p, being
    // created later, and the places of f and q have closed up without disturbing the order of the
    // rest.
    EXPECT_EQ(j, (Journal{"p.fixed_update", "g.fixed_update", "u.update", "p.update", "v.update", "l.late_update", "p.late_update"}));
}
