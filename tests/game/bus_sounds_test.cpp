// The bus heard as it drives: the engine note's revs and pitch at known speeds, pulling away,
// the reverse beeper, tyres sliding, the air brakes stopping and parking, the door at a stop and
// bumps as loud as their knock; traffic cars' engines from their own movement; footsteps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/runner/runner.hpp"
#include "engine/engine.hpp"
#include "game/sound/bus_sounds.hpp"
#include "game/sound/engine_sound.hpp"
#include "game/sound/menu_music.hpp"
#include "game/sound/sound_library.hpp"
#include "bus_fixture.hpp"
#include "../support/temp_dir.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// How many voices of a clip are playing now.
int playing(Engine& e, const char* clip) {
    int n = 0;
    for (const Voice& v : e.audio().voices())
        if (v.clip && v.clip->name == clip) ++n;
    return n;
}

// ---- the engine's revs ----

// The gearbox settles at known revs at known steady speeds (a bus's five gears on 0.55 m
// wheels, driven gently): first gear to about 5.8 m/s, each gear changing up at 2000 rpm.
TEST(EngineRevs, SettleAtKnownRevsAtKnownSpeeds) {
    struct Case {
        float speed, throttle;
        int gear;
        float rpm;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 650.0f},     // idle
        {0.0f, 1.0f, 0, 1300.0f},    // the clutch slips: full throttle at a standstill
        {3.0f, 0.3f, 0, 1041.7f},    // 52.1 wheel rpm x 20
        {8.0f, 0.3f, 1, 1666.9f},    // 138.9 x 12
        {15.0f, 0.3f, 3, 1458.4f},   // 260.4 x 5.6
        {24.0f, 0.3f, 4, 1833.5f},   // 416.7 x 4.4
        {40.0f, 1.0f, 4, 2300.0f},   // the governor
        {-3.0f, -1.0f, kReverseGear, 1300.0f},  // backing, clutch still slipping
        {-6.0f, -1.0f, kReverseGear, 2083.5f},  // 104.2 x 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s");
        EngineRevs revs;
        for (int i = 0; i < 300; ++i) revs.update(c.speed, c.throttle, 0.02f);
        EXPECT_EQ(revs.gear(), c.gear);
        EXPECT_NEAR(revs.rpm(), c.rpm, 1.0f);
        EXPECT_NEAR(revs.firing_hz(), c.rpm / 20.0f, 0.1f);  // six cylinders: rpm / 60 x 3
    }
}

// Speeding up through the gears the revs climb in each gear and fall back at each change up,
// never hunting between two; slowing down the box changes down again.
TEST(EngineRevs, ChangeUpAndDownWithoutHunting) {
    EngineRevs revs;
    int gear = 0, changes = 0;
    float last = revs.rpm();
    for (float v = 0; v < 25.0f; v += 0.02f) {
        revs.update(v, 1.0f, 0.02f);
        ASSERT_GE(revs.gear(), gear);
        if (revs.gear() != gear) {
            ++changes;
            gear = revs.gear();
        }
        ASSERT_GE(revs.rpm(), 650.0f);
        ASSERT_LE(revs.rpm(), 2300.0f);
        last = revs.rpm();
    }
    EXPECT_EQ(changes, 4);
    EXPECT_GT(last, 1500.0f);
    for (float v = 25.0f; v > 0; v -= 0.02f) revs.update(v, 0.0f, 0.02f);
    EXPECT_EQ(revs.gear(), 0);
    EXPECT_LT(revs.load(), 0.01f);
    EXPECT_NEAR(revs.rpm(), 650.0f, 5.0f);
    // A step with no time, or a speed that is not a number, changes nothing.
    const float rpm = revs.rpm();
    revs.update(10.0f, 1.0f, 0.0f);
    revs.update(std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.02f);
    EXPECT_EQ(revs.rpm(), rpm);
}

// ---- a car's engine from its movement (traffic) ----

class MovingCar : public ::testing::Test {
protected:
    Engine e;
    GameObject* car = nullptr;
    EngineSound* sound = nullptr;
    AudioSource* note = nullptr;
    MovingCar() {
        install_game(e);
        e.register_scene("Street", [this](Engine& en, Scene&, std::string&) {
            car = &en.create_object("Car");
            GameObject& n = en.create_object("Engine", car);
            note = &n.add_component<AudioSource>();
            note->clip = en.audio().clip(kEngineIdleClip);
            sound = &car->add_component<EngineSound>();
            sound->idleSource = ref(note);
            return true;
        });
    }
    // Drives along its forward axis (+z) at `speed` for `seconds`.
    void drive(float speed, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            car->transform().set_position(car->transform().position() + Vec3(0, 0, speed * static_cast<float>(kFrame)));
            e.frame(kFrame);
        }
    }
};

TEST_F(MovingCar, EnginePitchFollowsItsSpeed) {
    ASSERT_TRUE(e.load_scene_now("Street"));
    e.frame(kFrame);
    ASSERT_TRUE(note->is_playing());
    EXPECT_TRUE(note->loop);
    // Standing: idle, 650 rpm, the clips' 50 Hz note at 0.65.
    drive(0.0f, 2.0);
    EXPECT_NEAR(note->pitch, 0.65f, 0.01f);
    struct Case {
        float speed, rpm;
    };
    // Cruising, the revs of the gear each speed is driven in (as EngineRevs above).
    for (const Case c : {Case{3.0f, 1041.7f}, Case{8.0f, 1666.9f}, Case{15.0f, 1458.4f}, Case{24.0f, 1833.5f}}) {
        SCOPED_TRACE(c.speed);
        drive(c.speed, 3.0);
        EXPECT_NEAR(sound->revs().rpm(), c.rpm, 10.0f);
        EXPECT_NEAR(note->pitch, c.rpm / 20.0f / kEngineClipHz, 0.01f);
        EXPECT_EQ(note->pitch, EngineSound::pitch_for(sound->revs()));
    }
    // The engine is louder at work than at rest, and the clock standing still holds it.
    const float cruising = note->volume;
    drive(0.0f, 3.0);
    EXPECT_LT(note->volume, cruising);
    e.clock().set_time_scale(0);
    const float pitch = note->pitch;
    drive(20.0f, 1.0);
    EXPECT_EQ(note->pitch, pitch);
}

// The traffic car's engine as its prefab ships: a car's revs, quieter than the bus, heard by
// distance.
TEST(CarEnginePrefab, IsACarsQuieterEngineHeardByDistance) {
    TempDir content;
    content.write("build.json", R"({ "scenes": ["Street"] })");
    content.write("scenes/Street.json", R"({ "objects": [
      { "name": "Camera", "components": [ { "type": "AudioListener" } ] },
      { "name": "Car", "position": [0, 0, 5], "children": [ { "prefab": "sound/CarEngine" } ] } ] })");
    std::filesystem::create_directories(content.path() / "prefabs/sound");
    std::filesystem::copy_file(std::filesystem::path(KERB_CONTENT_DIR) / "prefabs/sound/CarEngine.json", content.path() / "prefabs/sound/CarEngine.json");
    Engine e;
    install_game(e);
    std::string error;
    ASSERT_TRUE(prepare_content(e, content.path(), error)) << error;
    ASSERT_TRUE(e.load_scene_now("Street"));
    GameObject* car = e.find("Car");
    auto* engine = e.find_object_of_type<EngineSound>();
    ASSERT_TRUE(car && engine);
    const auto voice = [&] { return e.audio().voices().back(); };
    for (int i = 0; i < 120; ++i) e.frame(kFrame);
    ASSERT_EQ(e.audio().voices().size(), 1u);
    EXPECT_NEAR(engine->revs().rpm(), 800.0f, 5.0f);
    EXPECT_NEAR(voice().pitch, 800.0f / 30.0f / kEngineClipHz, 0.01f);  // four cylinders
    const float near = voice().volume;
    EXPECT_LT(near, 0.25f);  // a bus at idle plays at 0.5 of its engine's 0.55
    // Driving away down the street at 13 m/s: fourth gear, and fainter the farther it goes.
    for (int i = 0; i < 300; ++i) {
        car->transform().set_position(car->transform().position() + Vec3(0, 0, 13.0f * static_cast<float>(kFrame)));
        e.frame(kFrame);
    }
    EXPECT_EQ(engine->revs().gear(), 3);
    EXPECT_NEAR(engine->revs().rpm(), 13.0f / (2 * 3.14159265f * 0.3f) * 60 * 4.6f, 10.0f);
    EXPECT_LT(voice().volume, near * 0.2f);  // some 70 m away
    EXPECT_GT(voice().volume, 0.0f);
}

// ---- the bus ----

bool build_sound_bus_level(Engine& e, Scene& s, std::string& error) {
    if (!build_bus_level(e, s, error)) return false;
    GameObject* cars = nullptr;
    for (const auto& root : s.roots())
        if (root->name() == "Cars") cars = root.get();
    if (!cars) return false;
    for (std::size_t i = 0; i < cars->child_count(); ++i) {
        GameObject& bus = *cars->child(i);
        auto source = [&](const char* name, const char* clip) {
            auto& a = e.create_object(name, &bus).add_component<AudioSource>();
            if (clip) a.clip = e.audio().clip(clip);
            return ref(&a);
        };
        auto& engine = bus.add_component<EngineSound>();
        engine.idleSource = source("Engine", kEngineIdleClip);
        engine.loadSource = source("EngineLoad", kEngineLoadClip);
        auto& sounds = bus.add_component<BusSounds>();
        sounds.tyreSource = source("Tyres", kTyreSquealClip);
        sounds.reverseSource = source("Reverse", kReverseBeepClip);
        sounds.effectsSource = source("Effects", nullptr);
    }
    return true;
}

class BusSoundsTest : public BusTest {
protected:
    BusSoundsTest() { e.register_scene("SoundBus", build_sound_bus_level); }
    void start_driving() {
        ASSERT_TRUE(e.load_scene_now("SoundBus"));
        e.frame(kFrame);
        level = e.find_object_of_type<GameplayScript>();
        input = e.find_object_of_type<VehicleInput>();
        level->ObjectiveOkButton();
        frames(30);  // settled on its wheels
        sounds = e.find_object_of_type<BusSounds>();
        engine = e.find_object_of_type<EngineSound>();
        ASSERT_TRUE(sounds && engine);
        body = bus()->rigidbody();
    }
    BusSounds* sounds = nullptr;
    EngineSound* engine = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(BusSoundsTest, PullingAwayRaisesTheEngineAndLoadsIt) {
    start_driving();
    ASSERT_EQ(sounds->object().name(), "Bus1");
    EXPECT_EQ(playing(e, kEngineIdleClip), 1);  // the other buses are asleep
    EXPECT_EQ(playing(e, kEngineLoadClip), 1);
    AudioSource* idle = engine->idleSource.get();
    AudioSource* work = engine->loadSource.get();
    EXPECT_NEAR(idle->pitch, 0.65f, 0.02f);
    EXPECT_LT(work->volume, 0.05f);
    input->SetRaceInput(1.0f);
    frames(180);
    EXPECT_GT(bus()->forward_speed(), 3.0f);
    EXPECT_GT(idle->pitch, 0.9f);
    EXPECT_EQ(work->pitch, idle->pitch);
    EXPECT_GT(engine->revs().load(), 0.9f);
    EXPECT_GT(work->volume, idle->volume);
    // Off the throttle and on the brakes, the working note dies away.
    input->SetRaceInput(0.0f);
    input->brakedown();
    frames(60);
    EXPECT_LT(engine->revs().load(), 0.05f);
    EXPECT_LT(work->volume, 0.05f);
}

// A bus put to sleep and woken again (the garage's choice, the vehicle manager) is heard again.
TEST_F(BusSoundsTest, ABusWokenAgainIsHeardAgain) {
    start_driving();
    GameObject& bus = sounds->object();
    bus.set_active(false);
    frames(1);
    EXPECT_EQ(playing(e, kEngineIdleClip), 0);
    bus.set_active(true);
    frames(1);
    EXPECT_EQ(playing(e, kEngineIdleClip), 1);
    EXPECT_EQ(playing(e, kEngineLoadClip), 1);
}

TEST_F(BusSoundsTest, BackingSoundsTheBeeperAndStoppingOnTheBrakesHisses) {
    start_driving();
    EXPECT_EQ(playing(e, kReverseBeepClip), 0);
    input->SetRaceInput(-1.0f);
    frames(2);
    EXPECT_EQ(playing(e, kReverseBeepClip), 1);  // at once, before it even moves
    frames(120);
    EXPECT_LT(bus()->forward_speed(), -1.0f);
    EXPECT_EQ(playing(e, kReverseBeepClip), 1);
    EXPECT_EQ(engine->revs().gear(), kReverseGear);
    input->SetRaceInput(1.0f);  // forward on a bus rolling back is the brake
    for (int i = 0; i < 300 && playing(e, kAirBrakeClip) == 0; ++i) frames(1);
    EXPECT_EQ(playing(e, kAirBrakeClip), 1);
    EXPECT_LT(std::fabs(bus()->forward_speed()), 0.3f);
    input->SetRaceInput(0.0f);
    frames(2);
    EXPECT_EQ(playing(e, kReverseBeepClip), 0);
    // Standing still hisses once, not every frame.
    frames(120);
    EXPECT_EQ(playing(e, kAirBrakeClip), 0);
}

TEST_F(BusSoundsTest, TyresSquealWhenTheBusSlidesSideways) {
    start_driving();
    frames(10);
    EXPECT_EQ(sounds->squeal(), 0.0f);
    EXPECT_EQ(playing(e, kTyreSquealClip), 0);
    body->set_velocity(bus()->transform().right() * 8.0f);
    frames(3);
    EXPECT_GT(sounds->squeal(), 0.3f);
    EXPECT_EQ(playing(e, kTyreSquealClip), 1);
    EXPECT_GT(sounds->tyreSource->volume, 0.2f);
    frames(240);  // the tyres bite and the slide ends
    EXPECT_EQ(playing(e, kTyreSquealClip), 0);
}

TEST_F(BusSoundsTest, ParkingHissesTheDoorOpensAndClosesAsTheBusIsLetGo) {
    start_driving();
    body->set_is_kinematic(true);  // as a bay parks the bus
    frames(1);
    EXPECT_EQ(playing(e, kAirBrakeClip), 1);
    sounds->DoorOpened();
    EXPECT_EQ(playing(e, kDoorOpenClip), 1);
    frames(120);
    EXPECT_EQ(playing(e, kDoorCloseClip), 0);
    body->set_is_kinematic(false);
    frames(1);
    EXPECT_EQ(playing(e, kDoorCloseClip), 1);
    EXPECT_FALSE(sounds->door_open());
    // Parked again with the door shut: no door is heard closing when it leaves.
    body->set_is_kinematic(true);
    frames(120);
    body->set_is_kinematic(false);
    frames(1);
    EXPECT_EQ(playing(e, kDoorCloseClip), 0);
    // The stop's door button reaches the driven bus through the level's sound object.
    GameObject& hub = e.create_object("SoundManager");
    hub.add_component<LevelSounds>().BusDoorOpened();
    EXPECT_TRUE(sounds->door_open());
}

TEST_F(BusSoundsTest, BumpsAreAsLoudAsTheirKnock) {
    start_driving();
    const auto bump = [&](float speed) {
        Collision c;
        c.normal = {0, 0, 1};
        c.relative_velocity = {0, 0, -speed};
        const std::uint64_t before = e.audio().started_count();
        sounds->on_collision_enter(c);
        if (e.audio().started_count() == before) return 0.0f;
        const Voice& v = e.audio().voices().back();
        EXPECT_EQ(v.clip->name, kBumpClip);
        return v.volume_scale;
    };
    EXPECT_EQ(bump(1.0f), 0.0f);  // a brush, unheard
    EXPECT_NEAR(bump(4.0f), 0.5f, 1e-6);
    EXPECT_EQ(bump(8.0f), 0.0f);  // the same knock chattering, heard once
    frames(20);
    EXPECT_NEAR(bump(20.0f), 1.0f, 1e-6);
    frames(20);
    EXPECT_NEAR(bump(1.6f), 0.2f, 1e-6);
}

// ---- footsteps ----

// A figure with its footsteps, and the step clip to play.
GameObject& make_walker(Engine& e) {
    GameObject& walker = e.create_object("Walker");
    walker.add_component<AudioSource>();
    walker.add_component<FootstepSound>();
    e.audio().add_clip(std::make_shared<AudioClip>(AudioClip{kFootstepClip, 1000, std::vector<float>(5, 0.1f)}));
    return walker;
}

TEST(Footsteps, OneStepForEachStrideWalkedNoneStanding) {
    Engine e;
    GameObject& walker = make_walker(e);
    const auto walk = [&](Vec3 velocity, double seconds) {
        const std::uint64_t from = e.audio().started_count();
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) {
            walker.transform().set_position(walker.transform().position() + velocity * static_cast<float>(kFrame));
            e.frame(kFrame);
        }
        return e.audio().started_count() - from;
    };
    EXPECT_EQ(walk({0, 0, 0}, 1.0), 0u);
    EXPECT_EQ(walk({1.5f, 0, 0}, 2.1), 4u);   // 3.15 m in strides of 0.75 m
    EXPECT_EQ(walk({0, 3.0f, 0}, 1.0), 0u);   // lifted, not walking
    EXPECT_EQ(walk({0.1f, 0, 0}, 10.0), 0u);  // shuffling below walking pace
    e.clock().set_time_scale(0);
    EXPECT_EQ(walk({1.5f, 0, 0}, 1.0), 0u);  // the clock stands still: no one walks
}

TEST(Footsteps, AFigureShownAgainElsewhereTakesNoStepForTheJump) {
    // The driver on foot is hidden while driving and shown again beside the bus, wherever it
    // has gone since: that jump is no walk.
    Engine e;
    GameObject& walker = make_walker(e);
    e.frame(kFrame);
    walker.set_active(false);
    e.frame(kFrame);
    walker.transform().set_position({40, 0, 25});
    walker.set_active(true);
    const std::uint64_t from = e.audio().started_count();
    for (int i = 0; i < 10; ++i) e.frame(kFrame);
    EXPECT_EQ(e.audio().started_count(), from);
}

// ---- menu music ----

TEST(MenuMusicTest, CarriesOnFromOneMenuSceneToTheNext) {
    Engine e;
    install_game(e);
    e.set_build_scenes({"MenuA", "MenuB"});
    for (const char* name : {"MenuA", "MenuB"}) {
        e.register_scene(name, [](Engine& en, Scene&, std::string&) {
            GameObject& o = en.create_object("MenuMusic");
            auto& s = o.add_component<AudioSource>();
            s.clip = en.audio().clip(kMenuMusicClip);
            o.add_component<MenuMusic>().music = ref(&s);
            return true;
        });
    }
    ASSERT_TRUE(e.load_scene_now("MenuA"));
    for (int i = 0; i < 150; ++i) e.frame(kFrame);
    AudioSource* a = e.find_object_of_type<MenuMusic>()->music.get();
    EXPECT_EQ(a->group, AudioGroup::music);
    const double at = a->time();
    EXPECT_NEAR(at, 2.5, 0.05);
    e.load_scene("MenuB");
    e.frame(kFrame);
    ASSERT_EQ(e.active_scene()->name(), "MenuB");
    AudioSource* b = e.find_object_of_type<MenuMusic>()->music.get();
    ASSERT_TRUE(b->is_playing());
    EXPECT_NEAR(b->time(), at, 0.05);
    EXPECT_EQ(playing(e, kMenuMusicClip), 1);
    // And it loops: the music never ends on a menu left open.
    for (int i = 0; i < 60 * 10; ++i) e.frame(kFrame);
    EXPECT_TRUE(b->is_playing());
}

}  // namespace
}  // namespace kerb::test
