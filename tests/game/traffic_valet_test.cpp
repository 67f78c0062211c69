// Traffic cars, stop zones and the valet's bays, built in code and driven through their
// trigger handlers.

#include <gtest/gtest.h>

#include <array>

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/install.hpp"
#include "game/traffic/carsstop.hpp"
#include "game/traffic/traffic_stop.hpp"
#include "game/valet/hotel_parking_script.hpp"
#include "game/valet/hotelfinallparking.hpp"
#include "packages/waypoints/path_mover.hpp"
#include "physics/colliders.hpp"
#include "physics/rigidbody.hpp"
#include "../support/frame.hpp"

namespace kerb::test {
namespace {

// Stands in for the vehicle extras' wheel spinner where the build has none yet: the behaviours
// reach the spinner by its registered name only.
class SpinnerStandIn : public Behaviour {};

// Common ground for the traffic and valet tests. They call the trigger handlers by hand, with
// door_box as the bus's side of the contact, and then run frames to let the waits pass. The
// pointers are borrowed from objects created in the engine.
struct Traffic : ::testing::Test {
    Engine e;
    GameObject* door = nullptr;
    Collider* door_box = nullptr;

    void SetUp() override {
        install_game(e);
        // A second registration is avoided when the build already has the type. This must come
        // before car(), which dereferences the lookup without checking it.
        if (!e.registry().find("wheelrotation")) e.registry().add<SpinnerStandIn, Behaviour>("wheelrotation");
        door = &e.create_object("SitPoint");
        // The handlers answer to this tag; a collider tagged Player is shown below to be ignored.
        door->set_tag("sitcar");
        door_box = &door->add_component<BoxCollider>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(kFrame);
    }

    // Borrowed pointers to the parts of one car that the tests watch, so that they need not look
    // them up again.
    struct Car {
        GameObject* object;
        PathMover* mover;
        TrafficStop* stop;
        Collider* body;
        Component* spinner;
        GameObject* parking_path;
    };
    // Builds a car at z = 0 that drives towards +z, with its parking path hidden. The x keeps
    // several cars on separate lines, and the name must differ between cars, since the path
    // object's name is made from it.
    Car car(const std::string& name, float x) {
        GameObject& path = e.create_object(name + "Path");
        // The path has a single point, 1000 units off. At speed 5 that is 200 seconds of driving,
        // so no test here sees a car arrive.
        e.create_object("P0", &path).transform().set_position(Vec3(x, 0, 1000));
        GameObject& o = e.create_object(name);
        o.set_tag("trafficstop");
        o.transform().set_position(Vec3(x, 0, 0));
        Collider& body = o.add_component<BoxCollider>();
        Component& spinner = o.add_component(*e.registry().find("wheelrotation"));
        PathMover& mover = o.add_component<PathMover>();
        mover.path = ref(&path);
        mover.speed = 5;
        TrafficStop& stop = o.add_component<TrafficStop>();
        stop.car = ref(&o);
        GameObject& parent = e.create_object("parking pathParent", &o);
        GameObject& parking = e.create_object("ParkingPath", &parent);
        parking.set_active(false);
        stop.parkingpath = ref(&parking);
        return {&o, &mover, &stop, &body, &spinner, &parking};
    }
    // Distance driven, as cars start at z = 0 and head along +z.
    static float z(const Car& c) { return c.object->transform().position().z; }
};

TEST_F(Traffic, TheButtonActsOnTheLastCarTheBusHalted) {
    Car a = car("CarA", 0), b = car("CarB", 10);
    GameObject& button = e.create_object("StopCarButton");
    button.set_active(false);
    // Both cars share one button, so the button alone cannot tell which car is meant; the last one
    // halted decides.
    a.stop->stopcarButton = b.stop->stopcarButton = ref(&button);
    frames(2);

    a.stop->on_trigger_enter(*door_box);
    EXPECT_TRUE(a.mover->waiting());
    EXPECT_FALSE(a.spinner->enabled());
    EXPECT_TRUE(button.active_self());
    // Leaving undoes the whole halt: the mover goes on, the wheels spin and the button hides.
    a.stop->on_trigger_exit(*door_box);
    EXPECT_FALSE(a.mover->waiting());
    EXPECT_TRUE(a.spinner->enabled());
    EXPECT_FALSE(button.active_self());

    b.stop->on_trigger_enter(*door_box);
    EXPECT_EQ(TrafficStop::TrafficCar(e).get(), b.object);
    a.stop->StopCarClicked();  // any car's button: it acts on the last one halted
    EXPECT_TRUE(b.parking_path->active_self());
    EXPECT_FALSE(a.parking_path->active_self());
    EXPECT_TRUE(b.mover->waiting());
    EXPECT_FALSE(a.mover->waiting());
    EXPECT_FALSE(button.active_self());

    // The bus leaves B while its parking path shows: hidden, and B drives on.
    b.stop->on_trigger_exit(*door_box);
    EXPECT_FALSE(b.parking_path->active_self());
    EXPECT_FALSE(b.mover->waiting());

    // Other tags are ignored.
    GameObject& hull = e.create_object("Hull");
    hull.set_tag("Player");
    a.stop->on_trigger_enter(hull.add_component<BoxCollider>());
    EXPECT_FALSE(a.mover->waiting());
}

// Adds a stop zone that holds a car for 2 seconds, which is 120 frames.
struct StopZone : Traffic {
    GameObject* zone_object = nullptr;
    carsstop* zone = nullptr;
    // The base SetUp runs first because it installs the game and registers the spinner that car()
    // needs.
    void SetUp() override {
        Traffic::SetUp();
        zone_object = &e.create_object("StopZone");
        zone = &zone_object->add_component<carsstop>();
        zone->holdTime = 2.0f;
    }
};

TEST_F(StopZone, ACarHaltedThereDrivesOnAfterItsWaitAndStopsEveryCarsWheelsMeanwhile) {
    Car a = car("CarA", 0), other = car("CarB", 10);
    frames(2);
    zone->on_trigger_enter(*a.body);
    EXPECT_TRUE(a.mover->waiting());
    EXPECT_FALSE(a.spinner->enabled());
    EXPECT_FALSE(other.spinner->enabled()) << "every car's wheels together";
    const float held_at = z(a);
    // One second, half of the zone's wait. The 61 frames further down bring the total to 121, just
    // past the 120 needed.
    frames(60);
    EXPECT_FLOAT_EQ(z(a), held_at);
    EXPECT_TRUE(a.mover->waiting());

    // No bus near it: after the zone's wait it goes on by itself, wheels turning, and a second
    // collider of the same car inside the zone does not stop it again.
    frames(61);
    EXPECT_FALSE(a.mover->waiting());
    EXPECT_TRUE(a.spinner->enabled());
    EXPECT_TRUE(other.spinner->enabled());
    zone->on_trigger_enter(a.object->add_component<BoxCollider>());
    EXPECT_FALSE(a.mover->waiting());
    frames(10);
    EXPECT_GT(z(a), held_at);
    // Neither the finished wait nor the second collider may leave an entry behind in the zone.
    EXPECT_EQ(zone->holding(), 0u);
}

// Two holds overlap here: the zone's, which runs out by itself, and the bus's, which ends only
// when door_box leaves.
TEST_F(StopZone, ACarTheBusHoldsWaitsForTheBusNotForTheZone) {
    Car a = car("CarA", 0);
    frames(2);
    zone->on_trigger_enter(*a.body);
    a.stop->on_trigger_enter(*door_box);
    // Three seconds outlast the zone's 2, so from here on only the bus can be what holds the car.
    frames(180);
    EXPECT_TRUE(a.mover->waiting()) << "the bus beside it keeps it";
    a.stop->StopCarClicked();
    EXPECT_TRUE(a.parking_path->active_self());
    frames(60);
    EXPECT_TRUE(a.mover->waiting());

    a.stop->on_trigger_exit(*door_box);
    EXPECT_FALSE(a.mover->waiting());
    // The car is free at once on the exit, while the zone is given a frame to drop it from its
    // count.
    frames(1);
    EXPECT_EQ(zone->holding(), 0u);
}

TEST_F(StopZone, OtherTagsAreIgnoredAndASwitchedOffZoneLetsItsCarsGo) {
    Car a = car("CarA", 0);
    frames(2);
    // This object is given no tag, so the zone must not count its collider.
    GameObject& walker = e.create_object("Walker");
    zone->on_trigger_enter(walker.add_component<BoxCollider>());
    EXPECT_EQ(zone->holding(), 0u);

    zone->on_trigger_enter(*a.body);
    EXPECT_TRUE(a.mover->waiting());
    // Switching the zone off has to free the car at once, as no frame runs before the checks.
    // Otherwise the car would be left waiting for a zone that no longer updates.
    zone_object->set_active(false);
    EXPECT_FALSE(a.mover->waiting());
    EXPECT_TRUE(a.spinner->enabled());
}

// The valet's two bays with four buses and their camera points.
struct ValetBays : Traffic {
    std::array<GameObject*, 4> buses{};
    std::array<GameObject*, 4> coms{};
    Image* image = nullptr;
    void SetUp() override {
        Traffic::SetUp();
        GameObject& canvas = e.create_object("Canvas");
        canvas.add_component<Canvas>();
        GameObject& progress = e.create_object("Progress", &canvas);
        progress.add_component<UIRect>();
        image = &progress.add_component<Image>();
        // Starts empty and hidden, so that a bay's own work is what shows and fills it.
        image->set_fill_amount(0.0f);
        image->set_enabled(false);
        for (std::size_t i = 0; i < 4; ++i) {
            buses[i] = &e.create_object("Bus" + std::to_string(i + 1));
            // There is no ground in this scene, so gravity would make the buses fall during the
            // waits.
            buses[i]->add_component<Rigidbody>().set_use_gravity(false);
            coms[i] = &e.create_object("CamPoint", buses[i]);
        }
    }
    // Counts the frozen buses, so that a test can show that no other bus was frozen along with the
    // chosen one.
    int kinematic_count() {
        int n = 0;
        for (GameObject* b : buses) n += b->get_component<Rigidbody>()->is_kinematic() ? 1 : 0;
        return n;
    }
};

TEST_F(ValetBays, TheEntranceBayParksOnceAfterASecondAndResetsWhenLeftEarly) {
    GameObject& bay_object = e.create_object("HotelEntrance");
    auto& bay = bay_object.add_component<HotelParkingScript>();
    bay.parkingimage = ref(image);
    bay.car1 = ref(buses[0]->get_component<Rigidbody>());
    bay.car2 = ref(buses[1]->get_component<Rigidbody>());
    GameObject& dialog = e.create_object("Dialog");
    GameObject& valet_path = e.create_object("ValetPath");
    GameObject& guide = e.create_object("Guide");
    dialog.set_active(false);
    valet_path.set_active(false);
    bay.hotelparkingobjectivedialouge = ref(&dialog);
    bay.parkingboypath = ref(&valet_path);
    bay.hotelparkingpath = ref(&guide);
    // The stored number counts from 1, so 2 means car2, which is buses[1].
    e.prefs().set_int("SelectedVehicle", 2);
    frames(1);

    bay.on_trigger_enter(*door_box);
    EXPECT_TRUE(image->enabled());
    // Half of the one second wait. The tolerance of 0.02 allows for about one frame, 1/60 or
    // 0.017.
    frames(30);
    EXPECT_NEAR(image->fill_amount(), 0.5f, 0.02f);
    // Leaving early must clear the progress and leave the guide, the valet path and the dialog as
    // they were, so that the next visit starts afresh.
    bay.on_trigger_exit(*door_box);
    EXPECT_EQ(image->fill_amount(), 0.0f);
    EXPECT_FALSE(image->enabled());
    EXPECT_TRUE(guide.active_self());
    EXPECT_FALSE(valet_path.active_self());
    EXPECT_FALSE(dialog.active_self());

    bay.on_trigger_enter(*door_box);
    // One frame more than the 60 of a full second, so rounding in the summed frame times cannot
    // leave the fill just short of 1.
    frames(61);
    EXPECT_EQ(image->fill_amount(), 1.0f);
    EXPECT_TRUE(dialog.active_self());
    EXPECT_TRUE(valet_path.active_self());
    EXPECT_FALSE(guide.active_self());
    EXPECT_EQ(kinematic_count(), 1);
    EXPECT_TRUE(buses[1]->get_component<Rigidbody>()->is_kinematic()) << "the chosen bus, 2";

    // Staying on does nothing more: the dialog, once closed, stays closed.
    dialog.set_active(false);
    frames(60);
    EXPECT_FALSE(dialog.active_self());
}

TEST_F(ValetBays, TheFinalBayTurnsTheCameraPointHalfADegreeAFrameUntilAColliderLeaves) {
    GameObject& bay_object = e.create_object("ValetBay");
    auto& bay = bay_object.add_component<Hotelfinallparking>();
    // The bay is given no reference to this child, yet it has to hide it when the wait ends.
    GameObject& path = e.create_object("parking path", &bay_object);
    bay.parkingimage = ref(image);
    bay.car1 = ref(buses[0]);
    bay.car2 = ref(buses[1]);
    bay.car3 = ref(buses[2]);
    bay.car4 = ref(buses[3]);
    bay.car1com = ref(coms[0]);
    bay.car2com = ref(coms[1]);
    bay.car3com = ref(coms[2]);
    bay.car4com = ref(coms[3]);
    struct Case {
        int chosen;
        int bus;  // 0: none of that number
    };
    // Number 3 picks a bus that exists. Number 9 matches none: the bay must still finish its wait
    // and hide the path and image, but freeze no bus and turn no camera point.
    for (const Case c : {Case{3, 3}, Case{9, 0}}) {
        SCOPED_TRACE(c.chosen);
        e.prefs().set_int("SelectedVehicle", c.chosen);
        // Both cases use the same objects, so whatever the previous case froze, turned or hid is
        // put back first.
        for (GameObject* b : buses) b->get_component<Rigidbody>()->set_is_kinematic(false);
        for (GameObject* com : coms) com->transform().set_rotation(Quat(1, 0, 0, 0));
        path.set_active(true);
        bay.on_trigger_enter(*door_box);
        frames(60);  // the wait: fill reaches 1 on the 60th frame or so
        while (image->fill_amount() < 1.0f) frames(1);
        EXPECT_FALSE(path.active_self());
        EXPECT_FALSE(image->enabled());
        frames(60);  // a second at 60 frames a second
        for (std::size_t i = 0; i < 4; ++i) {
            const Vec3 f = coms[i]->transform().forward();
            // Yaw is measured from +z towards +x. A point turned by 30.5 degrees faces about
            // (0.51, 0, 0.86), and atan2 of x over z gives the 30.5 back.
            const float yaw = glm::degrees(std::atan2(f.x, f.z));
            // The index counts from 0 and buses from 1, so bus 0 matches no index.
            const bool chosen = static_cast<int>(i) + 1 == c.bus;
            // The turn begins in the frame that fills the image, and 60 more follow: 61 times half
            // a degree is 30.5.
            EXPECT_NEAR(yaw, chosen ? 30.5f : 0.0f, 0.05f) << "bus " << i + 1;
            EXPECT_EQ(buses[i]->get_component<Rigidbody>()->is_kinematic(), chosen) << "bus " << i + 1;
        }
        bay.on_trigger_exit(*door_box);
        EXPECT_EQ(image->fill_amount(), 0.0f);
        // Ten more frames of turning would add 5 degrees, far beyond the tolerance.
        frames(10);
        const Vec3 f = coms[2]->transform().forward();
        EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), c.bus ? 30.5f : 0.0f, 0.05f) << "left: the turn stops";
    }
}

}  // namespace
}  // namespace kerb::test
