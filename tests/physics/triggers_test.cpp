// Trigger and contact callbacks: who is told, how often, and what leaving silently means.
#include "physics_fixture.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// A kinematic crate that the test moves by its transform, and a static trigger volume.
struct TriggerScene : PhysicsScene {
    GameObject* zone = nullptr;
    GameObject* crate = nullptr;
    void build(bool crate_kinematic = true) {
        zone = &box("Zone", Vec3(0, 1, 0), Vec3(4, 2, 4), true);
        listen(*zone);
        crate = &box("Crate", Vec3(0, 1, -10), Vec3(1, 1, 1));
        body(*crate, 10.0f, crate_kinematic).set_use_gravity(false);
        listen(*crate);
    }
    void move_crate(float z) { crate->transform().set_position(Vec3(0, 1, z)); }
};

struct TriggerFixture : ::testing::Test, TriggerScene {};

}  // namespace

TEST_F(TriggerFixture, EnterOnceStayEveryStepExitOnceToBothSides) {
    build();
    step();
    EXPECT_TRUE(log.empty());
    move_crate(0);
    step();  // the move is seen in this step
    EXPECT_EQ(log, (std::vector<std::string>{"Zone.enter:Crate", "Crate.enter:Zone"}));
    log.clear();
    step(5);
    EXPECT_EQ(count(log, "Zone.stay:Crate"), 5);
    EXPECT_EQ(count(log, "Crate.stay:Zone"), 5);
    EXPECT_EQ(log.size(), 10u);
    log.clear();
    move_crate(10);
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"Zone.exit:Crate", "Crate.exit:Zone"}));
    log.clear();
    step(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(TriggerFixture, BoundingBoxesThatOverlapWithoutTouchingAreNoOverlap) {
    build();
    // Rotated 45 degrees and placed corner to corner: the bounds overlap, the boxes do not.
    crate->transform().set_position_and_rotation(Vec3(2.55f, 1, 2.55f), quat_from_euler(Vec3(0, 45, 0)));
    step(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(TriggerFixture, KinematicBodyHeldInsideAStaticTriggerKeepsStaying) {
    build();
    move_crate(0);
    step();
    log.clear();
    step(100);  // long past any sleeping time
    EXPECT_EQ(count(log, "Zone.stay:Crate"), 100);
}

TEST_F(TriggerFixture, DynamicBodyRestingInsideKeepsStaying) {
    ground();
    build(false);
    crate->get_component<Rigidbody>()->set_use_gravity(true);
    move_crate(0);
    step(200);  // falls onto the ground inside the zone and rests for several seconds
    log.clear();
    step(10);
    EXPECT_EQ(count(log, "Zone.stay:Crate"), 10);
}

TEST_F(TriggerFixture, TeleportOutGivesTheExitAtTheNextStep) {
    build();
    move_crate(0);
    step(2);
    log.clear();
    Rigidbody* rb = crate->get_component<Rigidbody>();
    rb->teleport(Vec3(0, 1, 30), Quat(1, 0, 0, 0));
    EXPECT_TRUE(log.empty());  // nothing until the step
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"Zone.exit:Crate", "Crate.exit:Zone"}));
}

TEST_F(TriggerFixture, LeavingTheWorldIsSilent) {
    // Each way a collider can leave while overlapping: no exit, nothing more afterwards, and
    // the other side gets nothing either.
    struct Case {
        const char* name;
        void (*leave)(TriggerScene&);
    };
    const Case cases[] = {
        {"zone collider disabled", [](TriggerScene& f) { f.zone->get_component<BoxCollider>()->set_enabled(false); }},
        {"zone object deactivated", [](TriggerScene& f) { f.zone->set_active(false); }},
        {"zone object destroyed", [](TriggerScene& f) { f.engine.destroy(*f.zone); }},
        {"crate collider disabled", [](TriggerScene& f) { f.crate->get_component<BoxCollider>()->set_enabled(false); }},
        {"crate rigidbody disabled", [](TriggerScene& f) { f.crate->get_component<Rigidbody>()->set_enabled(false); }},
        {"crate deactivated", [](TriggerScene& f) { f.crate->set_active(false); }},
        {"crate destroyed", [](TriggerScene& f) { f.engine.destroy(*f.crate); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerScene f;
        f.build();
        f.move_crate(0);
        f.step(2);
        f.log.clear();
        c.leave(f);
        // A destroyed object lasts to the end of the frame, so its last step still stays.
        const bool destroyed = std::string(c.name).find("destroyed") != std::string::npos;
        f.step();
        for (const auto& entry : f.log) {
            EXPECT_EQ(entry.find("exit"), std::string::npos) << entry;
            if (!destroyed) {
                EXPECT_EQ(entry.find("stay"), std::string::npos) << entry;
            }
        }
        f.log.clear();
        f.step(3);
        EXPECT_TRUE(f.log.empty());
    }
}

TEST_F(TriggerFixture, ReenabledColliderEntersAgain) {
    build();
    move_crate(0);
    step(2);
    auto* c = zone->get_component<BoxCollider>();
    c->set_enabled(false);
    step();
    log.clear();
    c->set_enabled(true);
    step();
    EXPECT_EQ(count(log, "Zone.enter:Crate"), 1);
    EXPECT_EQ(count(log, "Crate.enter:Zone"), 1);
}

TEST_F(TriggerFixture, ColliderOnAChildTellsTheChildAndTheBodysObject) {
    zone = &box("Zone", Vec3(0, 1, 0), Vec3(4, 2, 4), true);
    listen(*zone);
    GameObject& bus = engine.create_object("Bus");
    bus.transform().set_position(Vec3(0, 1, -10));
    body(bus, 100.0f, true);
    listen(bus);
    GameObject& front = box("Front", Vec3(0, 1, -8), Vec3(1, 1, 1), false, &bus);
    listen(front);
    step();
    bus.transform().set_position(Vec3(0, 1, -2));  // the front child reaches the zone
    step();
    EXPECT_EQ(count(log, "Zone.enter:Front"), 1);
    EXPECT_EQ(count(log, "Front.enter:Zone"), 1);
    EXPECT_EQ(count(log, "Bus.enter:Zone"), 1);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(TriggerFixture, TriggerRidingOnABodyMovesWithIt) {
    GameObject& gate = box("Gate", Vec3(0, 1, 0), Vec3(4, 2, 1));
    listen(gate);
    GameObject& car = engine.create_object("Car");
    car.transform().set_position(Vec3(0, 1, -10));
    body(car, 100.0f, true);
    box("Sensor", Vec3(0, 1, -10), Vec3(1, 1, 1), true, &car);
    step();
    EXPECT_TRUE(log.empty());
    car.transform().set_position(Vec3(0, 1, 0));
    step();
    // A static solid and a trigger on a kinematic body do meet.
    EXPECT_EQ(count(log, "Gate.enter:Sensor"), 1);
}

TEST_F(TriggerFixture, HandlersMayDisableDestroyOrMoveWhatTheyAreToldAbout) {
    // A zone whose enter handler switches the crate's collider off: the crate's own enter,
    // still queued, is dropped, and nothing breaks.
    struct Disabler : Behaviour {
        void on_trigger_enter(Collider& other) override { other.set_enabled(false); }
    };
    struct Destroyer : Behaviour {
        void on_trigger_enter(Collider&) override { engine().destroy(object()); }
    };
    struct Mover : Behaviour {
        void on_trigger_enter(Collider& other) override {
            if (auto* rb = other.object().get_component<Rigidbody>()) rb->teleport(Vec3(0, 1, 50), Quat(1, 0, 0, 0));
        }
    };
    {
        build();
        zone->add_component<Disabler>();
        move_crate(0);
        step(3);
        EXPECT_EQ(log, (std::vector<std::string>{"Zone.enter:Crate"}));
    }
    {
        TriggerScene f;
        f.build();
        f.zone->add_component<Destroyer>();
        f.move_crate(0);
        f.step(3);
        // The zone's own logger ran before the destroyer; the crate heard the enter too, then
        // the zone was gone at the end of the frame, silently.
        EXPECT_EQ(f.log, (std::vector<std::string>{"Zone.enter:Crate", "Crate.enter:Zone"}));
    }
    {
        TriggerScene f;
        f.build();
        f.zone->add_component<Mover>();
        f.move_crate(0);
        f.step(2);
        EXPECT_EQ(f.log, (std::vector<std::string>{"Zone.enter:Crate", "Crate.enter:Zone", "Zone.exit:Crate", "Crate.exit:Zone"}));
    }
}

TEST_F(PhysicsFixture, RestingContactEntersOnceStaysAndPartsWhenLifted) {
    GameObject& g = ground();
    listen(g);
    GameObject& crate = box("Crate", Vec3(0, 0.55f, 0), Vec3(1, 1, 1));
    Rigidbody& rb = body(crate, 5.0f);
    ContactLog& cl = listen(crate);
    step(60);
    EXPECT_EQ(count(log, "Crate.hit:Ground"), 1);
    EXPECT_EQ(count(log, "Ground.hit:Crate"), 1);
    EXPECT_GE(count(log, "Crate.touch:Ground"), 50);
    // The normal told to the crate points from the ground towards it.
    EXPECT_GT(cl.last_normal.y, 0.9f);
    log.clear();
    rb.teleport(Vec3(0, 5, 0), Quat(1, 0, 0, 0));
    step();
    EXPECT_EQ(count(log, "Crate.part:Ground"), 1);
    EXPECT_EQ(count(log, "Ground.part:Crate"), 1);
}

TEST_F(PhysicsFixture, KinematicBodiesAndStaticCollidersNeverMeet) {
    GameObject& wall = box("Wall", Vec3(0, 1, 0), Vec3(4, 2, 1));
    listen(wall);
    GameObject& car = box("Car", Vec3(0, 1, 0), Vec3(1, 1, 1));
    body(car, 100.0f, true);
    listen(car);
    step(5);
    EXPECT_TRUE(log.empty());
}

TEST_F(TriggerFixture, SwitchingKinematicInsideATriggerKeepsStaying) {
    build(false);  // a dynamic crate, floating without gravity
    move_crate(0);
    step(2);
    log.clear();
    Rigidbody* rb = crate->get_component<Rigidbody>();
    for (bool kinematic : {true, false, true}) {
        rb->set_is_kinematic(kinematic);
        step(3);
    }
    EXPECT_EQ(count(log, "Zone.stay:Crate"), 9);
    EXPECT_EQ(count(log, "Crate.stay:Zone"), 9);
    EXPECT_EQ(log.size(), 18u);
}
