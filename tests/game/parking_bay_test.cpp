// Passenger stops and the final bay, step by step, with the trigger callbacks delivered as the
// physics world delivers them.

#include <gtest/gtest.h>

#include "engine/animator.hpp"
#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/objectives/final_position_script.hpp"
#include "game/objectives/parking_position_script.hpp"
#include "game/objectives/passenger_end_position.hpp"
#include "game/play/gameplay_script.hpp"
#include "packages/waypoints/path_mover.hpp"
#include "physics/colliders.hpp"
#include "physics/rigidbody.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Builds one scene in code, with four buses, a passenger stop and a final bay, and plays both bays
// through by handing trigger callbacks straight to the receiving object. The colliders named Hull,
// Door and Walker sit on objects of their own, so it is their tags that count and no bus has to
// drive anywhere. The fixture loads the scene, runs a frame and ends the briefing before a test
// body starts. A callback acts at once, while the waiting, release and completion that follow need
// frames to pass.
GameObject& make(Engine& e, const std::string& name, GameObject* parent = nullptr, bool active = true) {
    GameObject& o = e.create_object(name, parent);
    o.set_active(active);
    return o;
}

// The children a bay's code looks up, in the order a scene gives them.
void bay_children(Engine& e, GameObject& bay, bool with_passengers) {
    make(e, "Marking", &bay);
    make(e, "arrow", &bay);
    if (with_passengers) {
        GameObject& characters = make(e, "Characters", &bay);
        for (const char* n : {"First", "Second"}) {
            GameObject& p = make(e, n, &characters);
            p.set_tag("passengers");
            // A passenger's mover starts disabled so that it stands still until the door opens;
            // step 3 below relies on this to see that only First was started.
            p.add_component<PathMover>().set_enabled(false);
            p.add_component<Animator>();
        }
    }
}

bool build(Engine& e, Scene&, std::string&) {
    GameObject& cars = make(e, "Cars");
    cars.set_tag("Cars");
    // Each bus gets its own x and height, from 10 and 0.3 for the first to 13 and 0.6 for the
    // last, so a snap that must change x and z but keep y shows up per bus. Only Bus2 is active,
    // yet the bays must handle all four.
    for (int i = 0; i < 4; ++i) {
        GameObject& bus = make(e, "Bus" + std::to_string(i + 1), &cars, i == 1);
        bus.transform().set_position({10.0f + i, 0.3f + 0.1f * i, -5.0f});
        bus.add_component<Rigidbody>().set_use_gravity(false);
    }
    GameObject& hull = make(e, "Hull");
    hull.set_tag("Player");
    hull.add_component<BoxCollider>();
    GameObject& door = make(e, "Door");
    door.set_tag("sitcar");
    door.add_component<BoxCollider>();
    GameObject& walker = make(e, "Walker");
    walker.set_tag("passengers");
    walker.add_component<BoxCollider>();

    GameObject& level = make(e, "LevelManager");
    level.add_component<GameplayScript>().levelTime = 100;
    GameObject& main_camera = make(e, "MainCamera");
    GameObject& image_object = make(e, "Progress", nullptr, false);
    Image& image = image_object.add_component<Image>();
    image.set_fill_amount(0);
    GameObject& door_button = make(e, "DoorButton", nullptr, false);

    // Inactive, so the final bay's start code waits until the stop hands over to it; the test of
    // its counter reset depends on that delay.
    GameObject& final_bay = make(e, "FinalBay", nullptr, false);
    final_bay.transform().set_position({40, 0, 80});
    bay_children(e, final_bay, false);
    GameObject& final_camera = make(e, "FinalCamera", nullptr, false);
    FinalPositionScript& f = final_bay.add_component<FinalPositionScript>();
    f.parkingImage = ref(&image);
    f.MainCamera = ref(&main_camera);
    f.ParkingCamera = ref(&final_camera);

    GameObject& bay = make(e, "StopBay");
    bay.transform().set_position({6, 0, 20});
    // The 10 degree turn sets the bay's rotation apart from the buses' own, otherwise a snap that
    // left out the rotation would pass.
    bay.transform().set_euler_angles({0, 10, 0});
    bay_children(e, bay, true);
    GameObject& stop_camera = make(e, "StopCamera", nullptr, false);
    ParkingPositionScript& s = bay.add_component<ParkingPositionScript>();
    s.parkingImage = ref(&image);
    s.MainCamera = ref(&main_camera);
    s.ParkingCamera = ref(&stop_camera);
    s.OpenGateButton = ref(&door_button);
    s.FinalPosition = ref(&final_bay);

    make(e, "StopEnd").add_component<PassengerEndPosition>();
    make(e, "FinalEnd").add_component<PassengerEndPositionFinalPosition>();
    return true;
}

// The pointers are taken once and belong to the loaded scene. After a step that removes their
// object, such as the stop's release or the walker's boarding, look objects up by name instead of
// using them.
class ParkingBayTest : public ::testing::Test {
protected:
    Engine e;
    GameplayScript* level = nullptr;
    ParkingPositionScript* stop = nullptr;
    Image* image = nullptr;
    Collider* hull = nullptr;
    Collider* door = nullptr;
    Collider* walker = nullptr;
    GameObject* stop_object = nullptr;

    ParkingBayTest() {
        install_game(e);
        e.register_scene("Bays", build);
        // The ASSERT macros return early and cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(e.load_scene_now("Bays"));
        frames(1);
        level = e.find_object_of_type<GameplayScript>();
        // The level holds the clock at zero during its briefing; without this call no wait would
        // ever fill.
        level->ObjectiveOkButton();
        stop = e.find_object_of_type<ParkingPositionScript>();
        stop_object = &stop->object();
        image = stop->parkingImage.get();
        hull = e.find("Hull")->get_component<Collider>();
        door = e.find("Door")->get_component<Collider>();
        walker = e.find("Walker")->get_component<Collider>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(kFrame);
    }
    void enter(GameObject& receiver, Collider& other) { e.send_trigger(ContactPhase::enter, receiver, other); }
    void leave(GameObject& receiver, Collider& other) { e.send_trigger(ContactPhase::exit, receiver, other); }
    // Goes through the parent because a search by name skips inactive objects, and three of the
    // four buses are inactive.
    GameObject* bus(int i) { return e.find("Cars")->child(static_cast<std::size_t>(i)); }
    // True only for an active object, so false covers both hidden and removed.
    bool shown(const char* name) { return e.find(name) != nullptr; }
    int& stop_count() { return ParkingPositionScript::PassengerCount(e); }
    int& final_count() { return FinalPositionScript::PassengerCount(e); }
};

TEST_F(ParkingBayTest, StartTakesTheFourBusesAndResetsItsClassCounter) {
    ASSERT_EQ(stop->Buses.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stop->Buses[static_cast<std::size_t>(i)].get(), bus(i));
    EXPECT_EQ(stop_count(), 0);
    EXPECT_FALSE(stop->isInParkingPosition);
}

// Ninety frames are half as long again as a full wait, so a wait started by the door or the walker
// would have finished by then.
TEST_F(ParkingBayTest, OnlyThePlayersColliderStartsTheWait) {
    enter(*stop_object, *door);
    enter(*stop_object, *walker);
    frames(90);
    EXPECT_FALSE(stop->isInParkingPosition);
    EXPECT_FALSE(image->object().active_self());
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);
}

TEST_F(ParkingBayTest, APassengerStopStepByStep) {
    // 1. The bus enters: the progress image shows and fills.
    enter(*stop_object, *hull);
    EXPECT_TRUE(stop->isInParkingPosition);
    EXPECT_TRUE(image->object().active_self());
    frames(30);
    // Thirty frames make half of the one-second wait. The tolerance is a little more than one
    // frame's share, 1/60 or about 0.017, so the result may be one frame out but not two.
    EXPECT_NEAR(image->fill_amount(), 0.5f, 0.02f);

    // Leaving after 0.9 s empties and hides it; coming back starts the wait again.
    frames(24);
    EXPECT_NEAR(image->fill_amount(), 0.9f, 0.02f);
    leave(*stop_object, *hull);
    EXPECT_FALSE(stop->isInParkingPosition);
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);
    EXPECT_FALSE(image->object().active_self());
    frames(30);
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);
    enter(*stop_object, *hull);
    frames(30);
    EXPECT_NEAR(image->fill_amount(), 0.5f, 0.02f);

    // Paused inside the bay: the wait stands still.
    level->PauseButton();
    const float held = image->fill_amount();
    frames(120);
    EXPECT_FLOAT_EQ(image->fill_amount(), held);
    level->ResumeButton();

    // 2. A full second inside: every bus is snapped onto the bay and frozen.
    frames(31);
    // Thirty frames before the pause and 31 after it make 61, one more than the 60 in a second, so
    // rounding in the sum cannot leave the wait just short.
    EXPECT_TRUE(stop->isReadyTostartParking);
    const Vec3 bay = stop_object->transform().position();
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = bus(i)->transform().position();
        EXPECT_NEAR(p.x, bay.x, 1e-4f) << i;
        EXPECT_NEAR(p.z, bay.z, 1e-4f) << i;
        EXPECT_NEAR(p.y, 0.3f + 0.1f * i, 1e-4f) << i;  // its own height
        // A quaternion and its negative are the same rotation, hence the absolute value. Buses
        // left 10 degrees off would give the cosine of 5 degrees, about 0.996, well outside the
        // tolerance.
        EXPECT_NEAR(std::abs(glm::dot(bus(i)->transform().rotation(), stop_object->transform().rotation())), 1.0f, 1e-5f) << i;
        EXPECT_TRUE(bus(i)->get_component<Rigidbody>()->is_kinematic()) << i;
    }
    EXPECT_FALSE(shown("MainCamera"));
    EXPECT_TRUE(shown("StopCamera"));
    EXPECT_TRUE(shown("DoorButton"));
    EXPECT_FALSE(stop_object->child("Marking")->active_self());
    EXPECT_FALSE(stop_object->child("arrow")->active_self());
    // The image stays shown and empty, and never fills again.
    EXPECT_TRUE(image->object().active_self());
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);
    frames(60);
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);
    leave(*stop_object, *hull);
    EXPECT_FALSE(image->object().active_self());
    enter(*stop_object, *hull);
    frames(90);
    EXPECT_FLOAT_EQ(image->fill_amount(), 0.0f);

    // 3. The door opens: only the first passenger walks.
    stop->DoorOpenButtonClicked();
    GameObject* characters = stop_object->child("Characters");
    GameObject* first = characters->child(std::size_t{0});
    GameObject* second = characters->child(std::size_t{1});
    EXPECT_TRUE(first->get_component<PathMover>()->enabled());
    EXPECT_TRUE(first->get_component<Animator>()->get_bool("walk"));
    EXPECT_FALSE(second->get_component<PathMover>()->enabled());
    EXPECT_FALSE(second->get_component<Animator>()->get_bool("walk"));
    EXPECT_FALSE(shown("DoorButton"));

    // 4. The passenger reaches the end trigger: it boards and is counted.
    enter(*e.find("StopEnd"), *hull);  // not a passenger
    EXPECT_EQ(stop_count(), 0);
    // The trigger goes by the tag, so the standalone walker boards in place of First, which never
    // has to finish its route.
    enter(*e.find("StopEnd"), *walker);
    EXPECT_EQ(stop_count(), 1);
    EXPECT_FALSE(e.find("Walker"));
    EXPECT_EQ(final_count(), 0);

    // 5. The bay's next frame: cameras back, buses released, next objective shown, bay gone.
    frames(1);
    EXPECT_TRUE(shown("MainCamera"));
    EXPECT_FALSE(shown("StopCamera"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(bus(i)->get_component<Rigidbody>()->is_kinematic()) << i;
    EXPECT_TRUE(shown("FinalBay"));
    EXPECT_EQ(e.find("StopBay"), nullptr);
    EXPECT_EQ(e.find_object_of_type<ParkingPositionScript>(), nullptr);
}

TEST_F(ParkingBayTest, TheFinalBayParksAndCompletesWhenItsPassengerArrives) {
    // A planted 5 proves that the bay's own start clears the counter: the bay is still inactive
    // here and starts only once DriveBusAgain has shown it.
    final_count() = 5;
    stop->DriveBusAgain();  // straight on to the final bay
    frames(1);
    auto* fin = e.find_object_of_type<FinalPositionScript>();
    ASSERT_NE(fin, nullptr);
    GameObject& bay = fin->object();
    EXPECT_EQ(final_count(), 0);  // reset when the bay started

    enter(bay, *hull);
    frames(61);
    EXPECT_TRUE(fin->isReadyTostartParking);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bus(i)->transform().position().x, 40.0f, 1e-4f);
        EXPECT_TRUE(bus(i)->get_component<Rigidbody>()->is_kinematic());
    }
    EXPECT_FALSE(shown("MainCamera"));
    EXPECT_TRUE(shown("FinalCamera"));
    EXPECT_FALSE(bay.child("arrow")->active_self());
    EXPECT_FALSE(bay.child("Marking")->active_self());
    EXPECT_FALSE(level->isGameComplete);

    // A passenger at the stops' end trigger does not count here.
    GameObject& other = e.create_object("OtherPassenger");
    other.set_tag("passengers");
    enter(*e.find("StopEnd"), other.add_component<BoxCollider>());
    frames(1);
    EXPECT_FALSE(level->isGameComplete);

    enter(*e.find("FinalEnd"), *walker);
    EXPECT_EQ(final_count(), 1);
    frames(1);
    EXPECT_TRUE(fin->isPassengerIsInTheBus);
    EXPECT_TRUE(level->isGameComplete);
    // The final bay leaves the cameras, the buses and itself as they are.
    EXPECT_TRUE(shown("FinalCamera"));
    EXPECT_TRUE(bus(0)->get_component<Rigidbody>()->is_kinematic());
    EXPECT_TRUE(shown("FinalBay"));
    // If the bay reported completion again in later frames, the reward could grow; an unchanged
    // earning shows that the level is paid for once.
    const int reward = level->earning;
    frames(10);
    EXPECT_EQ(level->earning, reward);
}

TEST_F(ParkingBayTest, TheFinalBayCompletesEvenBeforeTheBusHasParked) {
    stop->DriveBusAgain();
    frames(2);
    auto* fin = e.find_object_of_type<FinalPositionScript>();
    // No bus has entered the bay, so completion must follow from the passenger count alone, not
    // from the parking flag.
    enter(*e.find("FinalEnd"), *walker);
    frames(1);
    EXPECT_FALSE(fin->isReadyTostartParking);
    EXPECT_TRUE(level->isGameComplete);
}

TEST_F(ParkingBayTest, ABoardingReleasesTheStopEvenBeforeItParked) {
    // The stop never saw the hull, so the count by itself must be enough to hand over to the final
    // bay.
    enter(*e.find("StopEnd"), *walker);
    frames(1);
    EXPECT_TRUE(shown("FinalBay"));
    EXPECT_EQ(e.find("StopBay"), nullptr);
}

}  // namespace
}  // namespace kerb::test
