// The headless runner and its scenario scripts: object paths, every command, the messages of
// failed expectations (exit 1) and of malformed lines and unknown paths (exit 2).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/runner/object_path.hpp"
#include "app/runner/runner.hpp"
#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"
#include "engine/scene_loader.hpp"
#include "engine/text_3d.hpp"
#include "physics/install.hpp"
#include "physics/rigidbody.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// Runs short scenario scripts against small games written to a temporary directory, then compares
// the exit code, the exact text on the two output streams and the state left in the engine. Panel
// is the component the scripts act on: install_test_types registers it by name, the JSON from
// write_content attaches it to objects, and script lines reach it as Panel.FIELD or
// Panel.OPERATION. The Scenarios fixture holds one started engine that successive scripts of a
// test share, so state carries over between them. The Headless fixture goes through run_headless
// instead, where what passes from one run to the next is what lies on disk.
class Panel : public Behaviour {
public:
    // Class-wide values belong to the engine and are reached through statics<Statics>(), not
    // through C++ statics. A test with a fresh engine therefore begins from these defaults,
    // whatever an earlier test in the same process wrote.
    struct Statics {
        std::int32_t opened = 0;
        bool tilt = false;
    };
    // The defaults are part of the expected results: failure messages quote count 0, speed 1,
    // label "none" and where (1, 2, 3). Changing one here changes those texts.
    int count = 0;
    float speed = 1;
    bool flag = false;
    std::string label = "none";
    Vec3 where{1, 2, 3};
    // Alpha is 1, so the scripts can compare the tint with three numbers as well as with four and
    // expect equality both times.
    Color tint{1, 0.5f, 0, 1};
    // Three shapes of reference follow: to an object, to a component and to an array of objects.
    // Path lookup has to follow each of them, and dumps write the object and the component form
    // differently.
    Ref<GameObject> target;
    Ref<Text> caption;
    std::vector<Ref<GameObject>> buttons;

    // Leaves three separate traces: a count on this instance, a class-wide count in the engine and
    // a log line. Tests mostly read the instance count to tell how many times a call or click got
    // through.
    void Open() {
        ++count;
        ++engine().statics<Statics>().opened;
        engine().log().write("Panel opened");
    }
    // The operations from here to Pick take one argument each, of a different kind: int, float,
    // string and object. A script's text has to be converted to that kind, which is what the
    // argument error messages are checked against.
    void Add(int n) { count += n; }
    void Speed(float f) { speed = f; }
    void Say(std::string s) { engine().log().write(s); }
    void Pick(GameObject* o) { target = ref(o); }
    void Quit() { engine().host().quit(); }
    // Draws from the engine's own random source, so the seed decides the result. The seed test
    // repeats this same range call on a Random of its own; the two must keep the same bounds.
    void Roll() { count = engine().random().range(0, 1'000'000); }
    // Two log lines from a single call, so a script can check that matching the first line leaves
    // the second still to be found.
    void Twice() {
        engine().log().write("first");
        engine().log().write("second");
    }
};

// Physics goes in as well because the Level scene carries a Rigidbody and a BoxCollider. The
// strings given to the registry are the names that scene files and script lines use, so they must
// match the JSON below. The Headless fixture hands this same function to run_headless as its
// install step.
void install_test_types(Engine& e) {
    install_physics(e);
    e.registry()
        .add<Panel, Behaviour>("Panel")
        .field("count", &Panel::count)
        .field("speed", &Panel::speed)
        .field("flag", &Panel::flag)
        .field("label", &Panel::label)
        .field("where", &Panel::where)
        .field("tint", &Panel::tint)
        .field("target", &Panel::target)
        .field("caption", &Panel::caption)
        .field("buttons", &Panel::buttons)
        .op("Open", &Panel::Open)
        .op("Add", &Panel::Add)
        .op("Speed", &Panel::Speed)
        .op("Say", &Panel::Say)
        .op("Pick", &Panel::Pick)
        .op("Quit", &Panel::Quit)
        .op("Roll", &Panel::Roll)
        .op("Twice", &Panel::Twice)
        .static_field(
            "opened", [](Engine& en) { return Value(en.statics<Panel::Statics>().opened); },
            [](Engine& en, const Value& v) {
                // get_if gives null when the value holds another kind; the setter then returns
                // false and writes nothing. With an int such as 3 the comma expression stores it
                // and yields true.
                auto* i = v.get_if<std::int32_t>();
                return i && (en.statics<Panel::Statics>().opened = *i, true);
            })
        .static_field(
            "tilt", [](Engine& en) { return Value(en.statics<Panel::Statics>().tilt); },
            [](Engine& en, const Value& v) {
                auto* b = v.get_if<bool>();
                return b && (en.statics<Panel::Statics>().tilt = *b, true);
            })
        .static_field("version", [](Engine&) { return Value(std::string("1.0")); });
}

// Builds the JSON for one action that logs the text through Panel.Say. The text is pasted in
// unescaped, so it must hold no quotes or backslashes.
std::string say(const std::string& text) { return R"({ "target": "Logic", "type": "Panel", "op": "Say", "arg": ")" + text + R"(" })"; }

// The order of this list gives the build positions: Home is 0, Level 1 and Broken 2. "load 0" and
// starting without a scene name both depend on Home being first, and the message for "load 9"
// quotes the count of 3.
void write_content(const TempDir& dir) {
    dir.write("build.json", R"({ "scenes": ["Home", "Level", "Broken"] })");
    // Tests address these objects by position, so their order matters. The roots are Canvas 0,
    // Logic 1, two objects named Twin at 2 and 3, and Sign 4; under Canvas come Title 0, Play 1,
    // Locked 2, Hidden 3 and Pad 4. Play, Locked and Hidden all have Panel.Open as their click
    // action, so a click that wrongly got through on a disabled or inactive button would show in
    // the count.
    dir.write("scenes/Home.json", R"({ "objects": [
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Title", "components": [ { "type": "RectTransform", "fields": { "sizeDelta": [200, 50] } },
                                           { "type": "Text", "fields": { "text": "Main <b>Menu</b>" } } ] },
        { "name": "Play", "components": [ { "type": "RectTransform", "fields": { "sizeDelta": [100, 100] } }, { "type": "Image" },
                                          { "type": "Button", "fields": { "onClick": [ { "target": "Logic", "type": "Panel", "op": "Open" } ] } } ] },
        { "name": "Locked", "components": [ { "type": "Button", "fields": { "interactable": false,
                                            "onClick": [ { "target": "Logic", "type": "Panel", "op": "Open" } ] } } ] },
        { "name": "Hidden", "active": false, "components": [ { "type": "Button", "fields": {
                                            "onClick": [ { "target": "Logic", "type": "Panel", "op": "Open" } ] } } ],
          "children": [ { "name": "Inner" } ] },
        { "name": "Pad", "components": [ { "type": "EventTrigger", "fields": {
            "pointerDown": [ )" + say("down") + R"( ], "pointerUp": [ )" + say("up") + R"( ], "pointerClick": [ )" + say("click") + R"( ] } } ] } ] },
      { "name": "Logic", "components": [ { "type": "Panel", "fields": {
          "target": "Canvas/Title", "caption": "Canvas/Title", "buttons": ["Canvas/Play", "Canvas/Locked"] } } ] },
      { "name": "Twin", "children": [ { "name": "Leaf" } ] },
      { "name": "Twin", "components": [ { "type": "Panel" } ] },
      { "name": "Sign", "components": [ { "type": "TextMesh", "fields": { "text": "Stop here" } } ] }
    ] })");
    // Bus has a body so that it can fall and be stopped by a teleport. Bay is turned by 90 degrees
    // and lies at another height than Bus, which lets the place command show what it copies. Logic
    // has a Panel here too, so calls also work after this scene is loaded.
    dir.write("scenes/Level.json", R"({ "objects": [
      { "name": "Bus", "position": [1, 2, 3], "components": [ { "type": "Rigidbody" }, { "type": "BoxCollider" } ] },
      { "name": "Bay", "position": [10, 0, 20], "rotation": [0, 90, 0] },
      { "name": "Logic", "components": [ { "type": "Panel" } ] } ] })");
    // The type is registered nowhere, so the scene is in the build list and yet fails to load.
    // That is a different case from a name the list does not hold, and it has a different exit
    // code.
    dir.write("scenes/Broken.json", R"({ "objects": [ { "name": "X", "components": [ { "type": "Nope" } ] } ] })");
}

// What a script or a headless run left behind: dumps arrive on out, while messages and notes
// arrive on err.
struct Result {
    int code;
    std::string out, err;
};

// Members are destroyed in reverse order, so the engine goes before the directory its content came
// from. Keep dir declared first.
struct Scenarios : ::testing::Test {
    TempDir dir;
    Engine engine;
    // The types must be registered before the game starts, because the scene names Panel as a
    // string and an unknown type fails the load. An empty scene name starts the first scene of the
    // build list, Home.
    void SetUp() override {
        install_test_types(engine);
        write_content(dir);
        std::string error;
        ASSERT_TRUE(prepare_content(engine, dir.path(), error)) << error;
        ASSERT_TRUE(start_game(engine, "", error)) << error;
    }
    // A new Scenario each time means line numbers in err count from the start of this script,
    // under the name t.kss. The engine is the shared one, so fields, prefs and the current scene
    // stay as the previous script left them.
    Result run(const std::string& script) {
        std::ostringstream out, err;
        Scenario s(engine, out, err);
        const int code = s.run(script, "t.kss");
        return {code, out.str(), err.str()};
    }
    // Gives null when nothing is found and drops the reason. Tests that need the reason call
    // resolve_object_path themselves.
    GameObject* at(const std::string& path) {
        std::string problem;
        return resolve_object_path(engine, path, problem);
    }
    // Looks the object up again on each call instead of keeping a pointer, so it stays right after
    // a scene change. It needs a live object named Logic that carries a Panel, since neither step
    // is checked for null.
    Panel& logic() { return *at("Logic")->get_component<Panel>(); }
    std::string d() const { return dir.path().string(); }
};

}  // namespace

TEST_F(Scenarios, PathsNameObjectsByRootNameTypeIndexAndReferenceField) {
    // The expected objects are fetched by index, independently of the path lookup under test.
    // Roots 2 and 3 share the name Twin and differ in that the first has a child, Leaf, and the
    // second a Panel.
    GameObject& canvas = *engine.active_scene()->roots()[0];
    GameObject& title = *canvas.child(0);
    GameObject& twin1 = *engine.active_scene()->roots()[2];
    GameObject& twin2 = *engine.active_scene()->roots()[3];
    GameObject& kept = engine.create_object("Kept");
    // Moves the object out of the fate of the active scene, so the "/Kept" case checks that root
    // paths also reach objects kept across loads.
    engine.dont_destroy_on_load(kept);
    // Indexes count from 0. "Canvas[3]" is the fourth child, Hidden, which also shows that
    // inactive objects are found. "@Button[2]" counts carriers instead of children: Play, Locked,
    // then Hidden. "@Panel[1]" is the second Twin, because Logic comes earlier in the scene. A
    // path through a component reference, such as "@Panel.caption", ends at the object that holds
    // the component.
    const std::vector<std::pair<std::string, GameObject*>> found = {
        {"/Canvas/Title", &title},
        {"Title", &title},
        {"Canvas[0]", &title},
        {"/Canvas[3]/Inner", canvas.child(3)->child(0)},
        {"Hidden", canvas.child(3)},
        {"Inner", canvas.child(3)->child(0)},
        {"Twin/Leaf", twin1.child(0)},
        {"@Panel", at("/Logic")},
        {"@Panel[1]", &twin2},
        {"@TextMesh", at("/Sign")},
        {"@Button[2]", canvas.child(3)},
        {"@Panel.target", &title},
        {"@Panel.caption", &title},
        {"@Panel.buttons[1]", canvas.child(2)},
        {"/Kept", &kept},
    };
    for (auto& [path, object] : found) {
        SCOPED_TRACE(path);
        std::string problem;
        EXPECT_EQ(resolve_object_path(engine, path, problem), object) << problem;
    }
    // A failed lookup has to say at which step it stopped. "@Panel[5]" reports the 2 carriers
    // there are, "@Panel.buttons" asks for an index, and "@Panel.buttons[7]" gives the array's
    // size. The texts are compared whole, so rewording one in the resolver means changing it here.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "the path is empty"},
        {"/Nope", "no root object 'Nope'"},
        {"Nope", "no object named 'Nope'"},
        {"@Nope", "unknown type 'Nope'"},
        {"@Slider", "no object carries a Slider"},
        {"@Panel[5]", "2 objects carry a Panel, no [5]"},
        {"Canvas[9]", "'Canvas' has 5 children, no [9]"},
        {"Canvas[x]", "'[x]' is not an index [N]"},
        {"Canvas/Nope", "'Canvas' has no child 'Nope'"},
        {"@Panel.count", "Panel.count of 'Logic' is not a reference (its kind is int)"},
        {"@Panel.buttons", "Panel.buttons of 'Logic' is an array: write .buttons[K]"},
        {"@Panel.buttons[7]", "Panel.buttons of 'Logic' has 2 elements, no [7]"},
        {"@Panel[1].target", "Panel.target of 'Twin' is null"},
        {"Logic.nothing", "no component of 'Logic' has a field 'nothing'"},
        {"[0]", "'[0]' does not start with /NAME, NAME or @TYPE"},
        {"@Panel.buttons[0]/", "a child name must follow '/'"},
    };
    for (auto& [path, message] : bad) {
        SCOPED_TRACE(path);
        std::string problem;
        EXPECT_EQ(resolve_object_path(engine, path, problem), nullptr);
        EXPECT_EQ(problem, message);
    }
    // The way back from object to path: the result starts at the root with a slash, even though
    // the same object can be found by the short name "Inner".
    EXPECT_EQ(path_of(*canvas.child(3)->child(0)), "/Canvas/Hidden/Inner");
}

TEST_F(Scenarios, ScenesAndTimeAdvanceAsTheGameDoes) {
    const Result r = run(R"(
        # comments and blank lines are skipped
        expect scene Home
        load Level            # by name
        expect scene "Level"
        frames 30
        seconds 1.5
        load 0                # by build position
        expect scene Home
        expect timescale 1
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    // The sum follows the script: one frame for the load of Level, 30 asked for, 90 for 1.5
    // seconds at 60 frames a second, and one for the load of scene 0.
    EXPECT_EQ(engine.clock().frame_count(), 1u + 30u + 90u + 1u);
    EXPECT_EQ(engine.active_scene()->name(), "Home");

    // A listed scene that cannot be loaded counts as a failed expectation, exit 1, while a name
    // outside the list exits with 2. The running scene must survive the failure, hence the check
    // that Home is still active.
    const Result broken = run("load Broken\n");
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, fmt::format("t.kss:1: expected scene 'Broken' to load, found: {}/scenes/Broken.json: /objects/0/components/0/type: unknown type 'Nope'\n", d()));
    EXPECT_EQ(engine.active_scene()->name(), "Home");
}

TEST_F(Scenarios, CallsAndClicksRunOperationsAndActionLists) {
    const Result r = run(R"(
        call Logic Panel.Open
        call Logic Panel.Add 4
        call Logic Panel.Speed 2.5
        call Logic Panel.Say "hello there"
        call Logic Panel.Pick "Canvas/Play"
        click Canvas/Play
        click Canvas/Locked
        click Hidden
        click Pad
        expect log "Panel opened"
        expect log "hello there"
        expect log "Panel opened"
        expect log "down"
        expect log "up"
        expect log "click"
        call Logic Panel.Twice
        expect log "first"
        expect log "second"
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    // One from the direct Open, 4 from Add and one from the click on Play. The clicks on Locked
    // and Hidden add nothing, although both carry the same action.
    EXPECT_EQ(logic().count, 1 + 4 + 1);
    EXPECT_EQ(logic().speed, 2.5f);
    EXPECT_EQ(logic().target.get(), at("/Canvas/Play"));
    EXPECT_EQ(r.err,
              "t.kss:8: note: the button on Canvas/Locked is not interactable; nothing ran\n"
              "t.kss:9: note: the button on Hidden is not active; nothing ran\n");
    // Each expect log searches after the line the previous one matched.
    const Result again = run("call Logic Panel.Say a\ncall Logic Panel.Say b\nexpect log b\nexpect log a\n");
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.err, "t.kss:4: expected a log line \"a\", found no new lines\n");
}

TEST_F(Scenarios, InputCommandsFeedKeysAxesAccelerometerAndPointer) {
    // The axis is bound to keys so that both sources can be tested on it: first a value set by the
    // script, then a pressed key.
    engine.input().bind_axis("Horizontal", {"left"}, {"right"});
    Result r = run(R"(
        key down left_shift
        key down w
        axis Horizontal -0.5
        accel 0.1 -0.2 -0.9
        pointer down 640 360
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(engine.input().key("left_shift"));
    EXPECT_TRUE(engine.input().key("w"));
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal"), -0.5f);
    EXPECT_NEAR(engine.input().acceleration().y, -0.2f, 1e-6f);
    EXPECT_TRUE(engine.ui().pointer_held(0));
    // Continues on the same engine, with w and the pointer still held from the first script. The
    // frame between press and release lets the game see the pointer down, and the small move to
    // 645, 362 stays over Play, so the release counts as a click.
    r = run(R"(
        frames 1
        pointer move 645 362
        pointer up 645 362
        key up w
        axis Horizontal 0
        key down right
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(engine.input().key("w"));
    EXPECT_FALSE(engine.ui().pointer_held(0));
    EXPECT_EQ(logic().count, 1) << "the press and release over Play clicked it";
    // After the axis is set back to 0 the bound key takes effect again: right is down, so the axis
    // reads 1.
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal"), 1.0f);
}

TEST_F(Scenarios, ObjectCommandsMoveShowAndHide) {
    Result r = run("load Level\nframes 10\n");
    ASSERT_EQ(r.code, 0) << r.err;
    auto* body = at("Bus")->get_component<Rigidbody>();
    // Ten frames are a sixth of a second, in which a body under 9.81 m/s² reaches about -1.6 m/s.
    // Without this real fall, the zero velocity after the move would prove nothing.
    ASSERT_LT(body->velocity().y, -0.5f) << "the bus falls";
    r = run("move Bus 5 1 -2\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(body->velocity(), Vec3(0)) << "a teleport stops the body";
    EXPECT_EQ(at("Bus")->transform().position(), Vec3(5, 1, -2));
    // A dash in place of the path means no object: the field is class-wide and is read from the
    // engine.
    r = run(R"(
        expect field - Panel.opened == 0
        place Bus at Bay
        set-active Bay false
        expect active Bay false
        expect active /Bus true
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    GameObject& bus = *at("Bus");
    // Bay stands at height 0, yet the bus stays at 1, the height the earlier move gave it. Placing
    // takes x, z and the turn from the target and leaves the height alone.
    EXPECT_EQ(bus.transform().position(), Vec3(10, 1, 20));
    EXPECT_NEAR(bus.transform().euler_angles().y, 90.0f, 1e-3f);
    EXPECT_FALSE(at("Bay")->active_self());
    // The optional fourth number is the yaw in degrees. The earlier move left it out.
    r = run("move Bus 0 0 0 180\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bus.transform().position(), Vec3(0, 0, 0));
    EXPECT_NEAR(bus.transform().euler_angles().y, 180.0f, 1e-3f);
    // The same turn written another way matches; a turn a little off does not.
    EXPECT_EQ(run("expect rotation Bus 0 180 0\nexpect rotation Bus 180 0 180\nexpect rotation Bus 0 -180 0\n").code, 0);
    // A difference of 0.1 degrees is already outside the tolerance.
    EXPECT_EQ(run("expect rotation Bus 0 179.9 0\n").code, 1);
}

TEST_F(Scenarios, SetAndExpectFieldHandleInstanceAndClassWideFieldsOfEveryComparableKind) {
    // Several lines pin down how values compare. Floats match within a small tolerance, so 0.25
    // equals 0.250001 and 3 equals 3.00001. An int can be compared with 7.5, strings are ordered
    // as text, and vectors may be written with or without brackets and commas. A class-wide field
    // can be reached through an object as well as through the dash, and enabled is reached through
    // the base type Component.
    const Result r = run(R"(
        set Logic Panel.count 7
        set Logic Panel.speed 0.25
        set Logic Panel.flag true
        set Logic Panel.label "a label"
        set - Panel.opened 3
        set @Panel Panel.tilt true
        expect field Logic Panel.count == 7
        expect field Logic Panel.count >= 7
        expect field Logic Panel.count < 7.5
        expect field Logic Panel.count != 8
        expect field Logic Panel.speed == 0.25
        expect field Logic Panel.speed == 0.250001
        expect field Logic Panel.speed > 0.2
        expect field Logic Panel.flag == true
        expect field Logic Panel.label == "a label"
        expect field Logic Panel.label < "b"
        expect field Logic Panel.where == 1 2 3
        expect field Logic Panel.where == (1, 2, 3.00001)
        expect field Logic Panel.where != 1 2 4
        expect field Logic Panel.tint == 1 0.5 0
        expect field Logic Panel.tint == 1 0.5 0 1
        expect field Logic Panel.target == Canvas/Title
        expect field Logic Panel.caption == /Canvas/Title
        expect field Logic Panel.caption != null
        expect field @Panel[1] Panel.target == null
        expect field - Panel.opened == 3
        expect field Logic Panel.opened == 3
        expect field - Panel.tilt == true
        expect field - Panel.version == "1.0"
        expect field Canvas/Play Button.interactable == true
        expect field Canvas/Play Component.enabled == true
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(logic().label, "a label");
    EXPECT_TRUE(engine.statics<Panel::Statics>().tilt);
}

TEST_F(Scenarios, PrefsAreSetDeletedAndComparedByType) {
    // With no value after it, == means the pref is absent and != means it is present. "Controls !=
    // 2" holds because a string is not equal to a number. After the delete, "FirstPlay != 1" holds
    // too: a missing pref differs from whatever value it is compared with.
    const Result r = run(R"(
        pref set int FirstPlay 1
        pref set float Volume 0.75
        pref set string Controls "TouchScreen"
        pref set string Name Bob
        expect pref FirstPlay == 1
        expect pref FirstPlay > 0
        expect pref Volume == 0.75
        expect pref Volume < 1
        expect pref Controls == "TouchScreen"
        expect pref Controls != 2
        expect pref Name == Bob
        expect pref Missing ==
        expect pref FirstPlay !=
        pref delete FirstPlay
        expect pref FirstPlay ==
        expect pref FirstPlay != 1
    )");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(engine.prefs().get_string("Controls"), "TouchScreen");
    EXPECT_FALSE(engine.prefs().has_key("FirstPlay"));
}

TEST_F(Scenarios, DumpsAreOneJsonLineEach) {
    const Result r = run(R"(
        pref set int Cash 300
        pref set float Volume 1
        call Logic Panel.Say "logged"
        dump prefs
        dump log
        dump object Canvas/Play
        dump scene
    )");
    ASSERT_EQ(r.code, 0) << r.err;
    // Splitting on line breaks and parsing each piece works only while a dump contains no line
    // break of its own; a dump spread over lines would fail to parse here.
    std::istringstream lines(r.out);
    std::string line;
    std::vector<nlohmann::json> dumps;
    while (std::getline(lines, line)) dumps.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_EQ(dumps[0]["prefs"]["Cash"], 300);
    // A float pref of 1 has to be written as a JSON float. Written as a plain 1 it would be
    // indistinguishable from an int pref.
    EXPECT_TRUE(dumps[0]["prefs"]["Volume"].is_number_float());
    EXPECT_EQ(dumps[1]["log"].back(), "logged");
    const auto& play = dumps[2]["object"];
    EXPECT_EQ(play["name"], "Play");
    EXPECT_EQ(play["activeInHierarchy"], true);
    EXPECT_EQ(play["components"][2]["type"], "Button");
    // The scene file names the target "Logic", and the dump answers with the full path "/Logic".
    // Index 2 is the Button because components keep the order of the file, after RectTransform and
    // Image.
    EXPECT_EQ(play["components"][2]["fields"]["onClick"][0], (nlohmann::json{{"target", "/Logic"}, {"type", "Panel"}, {"op", "Open"}}));
    EXPECT_EQ(play["components"][0]["fields"]["sizeDelta"], (nlohmann::json{100.0, 100.0}));
    const auto& scene = dumps[3];
    EXPECT_EQ(scene["scene"], "Home");
    ASSERT_EQ(scene["objects"].size(), 5u);
    const auto& logic_fields = scene["objects"][1]["components"][0]["fields"];
    // A component reference needs two parts, the object's path and the component's type, while the
    // object references on the next line are plain path strings.
    EXPECT_EQ(logic_fields["caption"], (nlohmann::json{{"object", "/Canvas/Title"}, {"component", "Text"}}));
    EXPECT_EQ(logic_fields["buttons"], (nlohmann::json{"/Canvas/Play", "/Canvas/Locked"}));
    EXPECT_EQ(logic_fields["speed"], 1.0);
    EXPECT_EQ(scene["objects"][4]["components"][0]["fields"]["text"], "Stop here");
}

TEST_F(Scenarios, FailedExpectationsSayWhatWasExpectedAndWhatWasFound) {
    // Each line runs against the same Home scene, so none may change the state that a later one
    // quotes. Text is compared with its markup, which is why "Main Menu" does not equal Title's
    // text. Hidden and Inner are both inactive, but Inner's own flag is on, so its message adds
    // where to look for the cause.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"expect scene Level", "expected scene \"Level\", found \"Home\""},
        {"expect timescale 0", "expected time scale 0, found 1"},
        {"expect text /Canvas/Title == \"Main Menu\"", "expected text of /Canvas/Title == \"Main Menu\", found \"Main <b>Menu</b>\""},
        {"expect text Sign contains \"Go\"", "expected text of Sign contains \"Go\", found \"Stop here\""},
        {"expect active Hidden true", "expected Hidden active in the hierarchy, found it inactive"},
        {"expect active Inner true",
         "expected Inner active in the hierarchy, found it inactive (its own flag is on: a parent is inactive or its scene is not live)"},
        {"expect active Title false", "expected Title inactive in the hierarchy, found it active"},
        {"expect field Logic Panel.count == 3", "expected Panel.count of Logic == 3, found 0"},
        {"expect field Logic Panel.speed > 1", "expected Panel.speed of Logic > 1, found 1"},
        {"expect field Logic Panel.label == \"x\"", "expected Panel.label of Logic == \"x\", found \"none\""},
        {"expect field Logic Panel.flag == true", "expected Panel.flag of Logic == true, found false"},
        {"expect field Logic Panel.where == 1 2 4", "expected Panel.where of Logic == 1 2 4, found (1, 2, 3)"},
        {"expect field Logic Panel.target == null", "expected Panel.target of Logic == null, found /Canvas/Title"},
        {"expect field @Panel[1] Panel.target == Title", "expected Panel.target of @Panel[1] == Title, found null"},
        {"expect field - Panel.opened > 0", "expected Panel.opened of - > 0, found 0"},
        {"expect pref Cash == 300", "expected pref \"Cash\" == 300, found no value"},
        {"expect pref Cash !=", "expected pref \"Cash\" to exist, found no value"},
        {"expect log \"never\"", "expected a log line \"never\", found no new lines"},
        {"expect ad-request banner npa == \"0\"", "expected a banner request, found none"},
        {"expect ad-shown banner", "expected banner on screen, found none (the ads network has not started)"},
        {"ads close interstitial", "the ads network has not started"},
        {"expect rotation Title 0 0 0.5", "expected local rotation of Title 0 0 0.5, found 0.000 0.000 0.000 (0.500 degrees apart)"},
    };
    for (auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        // The line under test is second, which gives the prefix t.kss:2. Comparing err whole also
        // proves that nothing else was reported.
        const Result r = run("frames 1\n" + line + "\nframes 5\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "t.kss:2: " + message + "\n");
    }
    // The found value is shown with its kind, so a mismatch of type can be told from a mismatch of
    // value.
    Result typed = run("pref set string Controls TouchScreen\nexpect pref Controls == 2\n");
    EXPECT_EQ(typed.code, 1);
    EXPECT_EQ(typed.err, "t.kss:2: expected pref \"Controls\" == 2, found string \"TouchScreen\"\n");
    Result logged = run("call Logic Panel.Say one\ncall Logic Panel.Say two\nexpect log \"three\"\n");
    EXPECT_EQ(logged.err, "t.kss:3: expected a log line \"three\", found 2 new lines, the last: \"one\", \"two\"\n");
}

TEST_F(Scenarios, MalformedLinesAndUnknownNamesExitWithTwoAndTheReason) {
    // These faults can be seen in the line alone, without asking the engine. "pref set int K 1.5"
    // belongs here because the line itself names the kind; "set Logic Panel.count 1.5" is in the
    // second table, because the kind comes from the field.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"jump", "unknown command 'jump'"},
        {"frames", "usage: frames N"},
        {"frames -1", "frames takes a whole number from 0 to 100000000, not '-1'"},
        {"frames 2.5", "frames takes a whole number from 0 to 100000000, not '2.5'"},
        {"seconds soon", "the time must be a number, not 'soon'"},
        {"seconds -2", "seconds takes a time from 0 up, not '-2'"},
        {"load", "usage: load NAME|INDEX"},
        {"load -1", "a build position cannot be negative (-1)"},
        {"call Logic", "usage: call PATH TYPE.OPERATION [ARG]"},
        {"call Logic Open", "'Open' is not TYPE.OPERATION"},
        {"key down f1", "unknown key 'f1' (escape, left_shift, space, up, down, left, right, a-z, 0-9)"},
        {"key sideways a", "usage: key down|up NAME"},
        {"axis Horizontal 2", "an axis holds -1 to 1, not 2"},
        {"axis Horizontal", "usage: axis NAME VALUE"},
        {"accel 0 0", "usage: accel X Y Z"},
        {"accel 0 0 z", "Z must be a number, not 'z'"},
        {"pointer press 1 2", "usage: pointer down|move|up X Y"},
        {"move Bus 1 2", "usage: move PATH X Y Z [YAW]"},
        {"move Bus 1 2 3 north", "YAW must be a number, not 'north'"},
        {"place Bus on Bay", "usage: place PATH at PATH2"},
        {"set-active Bus maybe", "usage: set-active PATH true|false"},
        {"set Logic Panel 3", "'Panel' is not TYPE.FIELD"},
        {"pref set bool K 1", "usage: pref set int|float|string KEY VALUE"},
        {"pref set int K 1.5", "'1.5' is not a 32-bit int"},
        {"pref set float K x", "a float pref must be a number, not 'x'"},
        {"pref clear", "usage: pref set int|float|string KEY VALUE | pref delete KEY"},
        {"expect pref K ~= 1", "'~=' is not one of == != < <= > >="},
        {"expect pref K <", "with no VALUE, expect pref takes == (absent) or != (present), not <"},
        {"expect text Title is \"x\"", "usage: expect text PATH ==|contains \"TEXT\""},
        {"expect field Logic Panel.count", "usage: expect field PATH TYPE.FIELD OP VALUE"},
        {"expect position Logic 1 2", "usage: expect position PATH X Y Z [WITHIN]"},
        {"expect position Logic 1 2 3 -1", "WITHIN must be 0 or more"},
        {"expect count Logic children == -1", "the count must be a whole number of 0 or more, not '-1'"},
        {"expect count Logic Panel == 1", "'Panel' is not TYPE.FIELD or children"},
        {"expect weather sunny", "unknown expectation 'weather' (pref, active, text, field, position, count, log, scene, timescale, "
                                   "ad-shown, ad-requests, ad-request, ad-consent, toast, rotation)"},
        {"expect", "usage: expect pref|active|text|field|position|count|log|scene|timescale|ad-shown|ad-requests|ad-request|ad-consent|toast|rotation ..."},
        {"expect rotation Bay 0 90", "usage: expect rotation PATH X Y Z"},
        {"expect rotation Bay 0 90 east", "an angle must be a number, not 'east'"},
        {"dump everything", "usage: dump prefs|log|scene|object PATH"},
        {"ads fail banner x", "'x' is not a failure code (a whole number)"},
        {"ads click popup", "'popup' is not an ad kind (banner, rectangle, interstitial, rewarded)"},
        {"ads fill maybe", "usage: ads fill on|off|inventory"},
        {"ads jump", "unknown ads command 'jump' (fill, fail, fail-show, hold, close, finish, click)"},
        {"expect ad-request banner colour == 1", "'colour' is not a request field (npa, child, test-device, unit, position)"},
        {"call Logic Panel.Say \"unterminated", "a string has no closing quote"},
        {"click \"Play\"x", "text runs on after a closing quote"},
        {"click Pl\"ay", "a quote in the middle of a word"},
        {"call Logic Panel.Say \"a\\qb\"", "unknown escape '\\q' in a string"},
    };
    for (auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        // The whole script is checked first: the call on line 1 never runs.
        const Result r = run("call Logic Panel.Open\n" + line + "\n");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "t.kss:2: " + message + "\n");
    }
    // The count is still 0 after the whole table, so not one of the leading calls ran.
    EXPECT_EQ(logic().count, 0);

    // These lines are well formed and fail when they are reached, since they depend on which
    // scenes, objects, types and fields exist. "Panel.version" is refused as read-only because it
    // was registered with a getter and no setter.
    const std::vector<std::pair<std::string, std::string>> at_run_time = {
        {"load Nowhere", "no scene 'Nowhere' in the build's scene list"},
        {"load 9", "no scene at build position 9 (the build has 3)"},
        {"click Nobody", "no object at Nobody: no object named 'Nobody'"},
        {"click Logic", "Logic has no Button or EventTrigger"},
        {"call Logic Panel.Fly", "Panel has no operation 'Fly'"},
        {"call Logic Gizmo.Open", "unknown type 'Gizmo'"},
        {"call Canvas Panel.Open", "Canvas has no Panel"},
        {"call Logic Panel.Add", "Panel.Add needs an argument (int)"},
        {"call Logic Panel.Add two", "Panel.Add takes an int, not 'two'"},
        {"call Logic Panel.Speed \"1\"", "Panel.Speed takes a number, not '1'"},
        {"call Logic Panel.Open 1", "Panel.Open takes no argument"},
        {"call Logic Panel.Pick Nobody", "no object at Nobody: no object named 'Nobody'"},
        {"set Logic Panel.where 1", "Panel.where is a vector3; set handles numbers, strings and booleans"},
        {"set Logic Panel.count 1.5", "Panel.count is an int, not '1.5'"},
        {"set Logic Panel.flag yes", "Panel.flag is a bool: write true or false, not 'yes'"},
        {"set Logic Panel.nothing 1", "Panel has no field 'nothing'"},
        {"set Canvas Panel.count 1", "Canvas has no Panel"},
        {"set - Panel.count 1", "Panel has no class-wide field 'count'"},
        {"set - Panel.version 2", "Panel.version is read-only"},
        {"expect field Logic Panel.flag > true", "Panel.flag is a bool: compare with == or !="},
        {"expect field Logic Panel.count == many", "Panel.count is a number: compare with a number, not 'many'"},
        {"expect field Logic Panel.buttons == 2",
         "Panel.buttons is an array; expect field compares bools, numbers, strings, vectors, colours and references"},
        {"expect field Logic Panel.where == 1 2", "Panel.where has 3 components; '1 2' has 2"},
        {"expect field Logic Panel.where < 1 2 3", "Panel.where is a vector3: compare with == or !="},
        {"expect field Logic Panel.target == Nobody", "no object at Nobody: no object named 'Nobody'"},
        {"expect text Logic == \"x\"", "Logic has no Text or TextMesh"},
        {"expect count Logic Panel.count == 1", "Panel.count is an int, not an array"},
        {"expect active @Slider true", "no object at @Slider: no object carries a Slider"},
        {"dump object /Nope", "no object at /Nope: no root object 'Nope'"},
    };
    for (auto& [line, message] : at_run_time) {
        SCOPED_TRACE(line);
        // The count grows from case to case, so it is compared with its value just before the run.
        // An increase of 1 means the first call ran and the third line did not; 2 would mean the
        // script went on after the error.
        const int before = logic().count;
        const Result r = run("call Logic Panel.Open\n" + line + "\ncall Logic Panel.Open\n");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "t.kss:2: " + message + "\n");
        EXPECT_EQ(logic().count, before + 1) << "the lines before ran, the ones after did not";
    }
}

TEST_F(Scenarios, AGameThatQuitsRunsNoMoreFrames) {
    const auto before = engine.clock().frame_count();
    // Both later frames commands are skipped, but the note appears once. The script itself goes
    // on: the last expectation is still checked, and the exit code stays 0.
    const Result r = run("frames 2\ncall Logic Panel.Quit\nframes 10\nframes 3\nexpect scene Home\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(engine.clock().frame_count(), before + 2);
    EXPECT_EQ(r.err, "t.kss:3: note: the game asked to quit after frame 2; no more frames run\n");
}

namespace {
// The directory is shared by the runs of a test, while run_headless works without an engine from
// the fixture. Content files and a named save file are therefore the means by which one run can
// affect the next.
struct Headless : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_content(dir); }
    // Takes the options by value, so the changes made here do not reach the caller's copy. An
    // empty script leaves the scenario option as it was given; any other text is written to s.kss,
    // replacing the previous one. The log echo is off because tests compare err exactly.
    Result run(HeadlessOptions o, const std::string& script) {
        o.content_dir = dir.path();
        o.install = install_test_types;
        o.echo_log = false;
        if (!script.empty()) o.scenario = dir.write("s.kss", script);
        std::ostringstream out, err;
        const int code = run_headless(o, out, err);
        return {code, out.str(), err.str()};
    }
};
}  // namespace

TEST_F(Headless, StartsOnTheFirstSceneOrTheOneAskedForAndSummarisesARunWithoutAScenario) {
    Result r = run({}, "expect scene Home\n");
    EXPECT_EQ(r.code, 0) << r.err;
    HeadlessOptions o;
    o.scene = "Level";
    r = run(o, "expect scene Level\n");
    EXPECT_EQ(r.code, 0) << r.err;
    o.scenario.clear();
    // With no scenario the run length comes from this option: 12 frames at 60 a second are the
    // 0.20 s in the summary. The wall time varies by machine, so the pattern checks just its form.
    o.frames = 12;
    r = run(o, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.err, ::testing::MatchesRegex("kerbside: headless run of 12 frames, 0\\.20 s of game time, [0-9]+\\.[0-9]{2} s of wall time, in "
                                               "scene 'Level'\n"));
}

namespace {
// Stops the game clock after its sixth frame, as a dialog does.
class Freezer : public Behaviour {
public:
    int frames = 0;
    void update() override {
        if (++frames == 6) engine().clock().set_time_scale(0);
    }
};
}  // namespace

TEST_F(Headless, TheSummarySaysHowLongTheClockStoodStillAndHowLongTheRunTook) {
    // Replaces the build list from SetUp, so Frozen is the first scene and starts without being
    // named.
    dir.write("build.json", R"({ "scenes": ["Frozen"] })");
    dir.write("scenes/Frozen.json", R"({ "objects": [ { "name": "Dialog", "components": [ { "type": "Freezer" } ] } ] })");
    HeadlessOptions o;
    o.content_dir = dir.path();
    // Adds Freezer on top of the usual types. The fixture's run would overwrite this install step,
    // which is why the test fills in the options and calls run_headless itself.
    o.install = [](Engine& e) {
        install_test_types(e);
        e.registry().add<Freezer, Behaviour>("Freezer");
    };
    o.echo_log = false;
    o.frames = 30;
    std::ostringstream out, err;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run_headless(o, out, err), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string line = err.str();
    // Freezer stops the clock during frame 6, so 6 of the 30 frames advance it, 6/60 = 0.10 s. The
    // other 24 stand still, 24/60 = 0.40 s.
    EXPECT_THAT(line, ::testing::MatchesRegex("kerbside: headless run of 30 frames, 0\\.10 s of game time \\(clock stopped for 0\\.40 s\\), "
                                              "[0-9]+\\.[0-9]{2} s of wall time, in scene 'Frozen'\n"));
    const auto at = line.find(" s of wall time");
    ASSERT_NE(at, std::string::npos);
    // The number ends at the space found above. Searching back from one place before that space
    // finds the one in front of the number, and the text after it is what stod reads.
    const double wall = std::stod(line.substr(line.rfind(' ', at - 1) + 1));
    // The timer around the call gives an upper bound for what the run reports. The extra 0.005
    // covers rounding to two decimals, as when 0.125 is printed as 0.13.
    EXPECT_LE(wall, took + 0.005) << "the wall time is the run's own, not the frames' 1/60 s each";
}

TEST_F(Headless, ReportsWhatKeepsARunFromStarting) {
    HeadlessOptions o;
    o.scene = "Nowhere";
    Result r = run(o, "");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "kerbside: no scene 'Nowhere' in the build's scene list; the scenes are Home, Level, Broken\n");
    // The name is in the list this time, so the run gets as far as loading and exits with 1
    // instead of 2.
    o.scene = "Broken";
    r = run(o, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, fmt::format("kerbside: Scene 'Broken' could not be loaded: {}/scenes/Broken.json: /objects/0/components/0/type: unknown type 'Nope'\n",
                                 dir.path().string()));
    // Clears the scene name, which would otherwise still be Broken and could stop the run for
    // another reason.
    o = {};
    o.scenario = dir.path() / "missing.kss";
    o.content_dir = dir.path();
    o.install = install_test_types;
    std::ostringstream out, err;
    EXPECT_EQ(run_headless(o, out, err), 2);
    EXPECT_EQ(err.str(), fmt::format("kerbside: cannot read the scenario {}/missing.kss\n", dir.path().string()));
    // Comes last because the earlier cases need the build list; SetUp writes it once per test.
    std::filesystem::remove(dir.path() / "build.json");
    r = run({}, "");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, fmt::format("kerbside: {}/build.json: file not found\n", dir.path().string()));
}

// A directory where a file belongs is refused before the game starts, and nothing in it moves.
TEST_F(Headless, RefusesADirectoryGivenAsAFile) {
    const std::filesystem::path folder = dir.path() / "folder";
    // The folder is given something inside it, so that a move or a removal could be noticed
    // afterwards.
    std::filesystem::create_directories(folder / "inner");
    dir.write("folder/inner/keep.txt", "mine");
    // Both cases share one check and differ in the option they set. point is a plain function
    // pointer, so the lambdas in the table must capture nothing.
    struct Case {
        const char* name;
        void (*point)(HeadlessOptions&, const std::filesystem::path&);
        std::string err;
    };
    const Case cases[] = {
        {"scenario", [](HeadlessOptions& o, const std::filesystem::path& f) { o.scenario = f; },
         fmt::format("kerbside: the scenario {} is a directory\n", folder.string())},
        {"save file", [](HeadlessOptions& o, const std::filesystem::path& f) { o.prefs = f; },
         fmt::format("kerbside: the save file {} is a directory\n", folder.string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessOptions o;
        o.content_dir = dir.path();
        o.install = install_test_types;
        o.echo_log = false;
        // The save file case has no scenario, so this limits how long it could run if the
        // directory were accepted.
        o.frames = 3;
        c.point(o, folder);
        std::ostringstream out, err;
        EXPECT_EQ(run_headless(o, out, err), 2);
        EXPECT_EQ(err.str(), c.err);
        std::ifstream kept(folder / "inner" / "keep.txt");
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "mine");
        // Looks for a folder renamed as if it were a damaged save: no entry beside it may have
        // ".damaged" in its name. Reading keep.txt above covers the contents.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".damaged"), std::string::npos) << e.path();
    }
}

TEST_F(Headless, TheSaveFileIsTheOneGivenAndKeepsWhatTheRunWrote) {
    HeadlessOptions o;
    o.prefs = dir.path() / "save" / "prefs.dat";
    // The folder for the save file is made beforehand, so the test does not depend on the runner
    // creating it.
    std::filesystem::create_directories(o.prefs.parent_path());
    Result r = run(o, "pref set int Cash 450\n");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(o.prefs));
    // A second run_headless call with the same path. Nothing but the file connects the two, so
    // finding 450 proves the value was written out and read back.
    r = run(o, "expect pref Cash == 450\n");
    EXPECT_EQ(r.code, 0) << r.err;
    // A run without --prefs starts from a fresh file of its own.
    r = run({}, "expect pref Cash ==\npref set int Cash 1\n");
    EXPECT_EQ(r.code, 0) << r.err;
    // The run before this one set Cash to 1, also without a save path. Finding it absent shows
    // that such runs do not share a file with each other either.
    r = run({}, "expect pref Cash ==\n");
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(Headless, TheSeedFixesTheRandomSource) {
    // Roll stores the number in count, and the dump carries it out of a run whose engine the test
    // cannot reach. The dump is the whole of out, so it parses as a single JSON value, and the
    // Panel is Logic's first component.
    auto roll = [&](std::uint64_t seed) {
        HeadlessOptions o;
        o.seed = seed;
        const Result r = run(o, "call Logic Panel.Roll\ndump object Logic\n");
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out)["object"]["components"][0]["fields"]["count"].get<int>();
    };
    EXPECT_EQ(roll(7), roll(7));
    EXPECT_NE(roll(7), roll(8));
    // Ties the seed to the generator itself, not just to repeatability: the number must be the
    // first draw of Random(7). This holds while nothing in the start of Home draws from the
    // engine's source before Roll does.
    Random expected(7);
    EXPECT_EQ(roll(7), expected.range(0, 1'000'000));
}

TEST_F(Headless, RealtimePacesFramesToTheWallClock) {
    HeadlessOptions o;
    o.realtime = true;
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = run(o, "frames 12\n");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.code, 0) << r.err;
    // Twelve frames at 60 a second must take at least 0.2 s. There is no upper limit, because a
    // busy machine may take longer without the pacing being wrong.
    EXPECT_GE(took, 12.0 / 60.0);
}
