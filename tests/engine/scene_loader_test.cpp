// Scene data: every kind of field, references by path, prefabs with overrides and nesting, the
// build list, and the table of load errors (each leaves the running scene as it was and
// creates nothing).
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "engine/scene_loader.hpp"
#include "engine/ui.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {

// Has a field of each kind that scene data can set, from plain numbers to references, lists and
// actions, and operations that take no argument, an int, a float, a string or an object. What the
// tests read back shows how the loader converted each one.
class Gadget : public Behaviour {
public:
    bool flag = false;
    int count = 0;
    float speed = 1;
    std::string label;
    Vec2 size{0, 0};
    Vec3 offset{0, 0, 0};
    Color tint;
    Ref<GameObject> target;
    Ref<Text> caption;
    Ref<Gadget> peer;
    std::vector<Ref<GameObject>> items;
    std::vector<int> numbers;
    ActionList on_use;

    // These three members are not registered as fields, so scene data cannot set them. They change
    // only when awake or an operation runs, which makes them evidence that it did.
    std::string label_at_awake;
    int pokes = 0;
    Ref<GameObject> aimed;

    // Keeps the label as it stood at wake-up. If fields were set after awake, this copy would stay
    // empty while label itself looked right.
    void awake() override { label_at_awake = label; }
    void Poke() { ++pokes; }
    void Add(int n) { count += n; }
    void SetSpeed(float f) { speed = f; }
    void SetLabel(std::string s) { label = std::move(s); }
    void Aim(GameObject* o) { aimed = ref(o); }
};

// Each test gets its own content directory, engine and loader. dir must be declared before loader,
// because members are built in the order of declaration and the loader takes the directory's path.
// Tests write files with scene() and prefab(), load them, and look at the result with at() and
// gadget().
struct Loader : ::testing::Test {
    TempDir dir;
    Engine engine;
    SceneLoader loader{dir.path()};
    // Counts over the whole test, successful loads included, so a test that has already made
    // Gadgets has to compare with an earlier reading and not with zero.
    int gadgets_made = 0;

    void SetUp() override {
        // The names given here are the ones scene data must use: the member on_use is written
        // "onUse" in a file. pokes, aimed and label_at_awake are left out.
        engine.registry()
            .add<Gadget, Behaviour>("Gadget")
            .field("flag", &Gadget::flag)
            .field("count", &Gadget::count)
            .field("speed", &Gadget::speed)
            .field("label", &Gadget::label)
            .field("size", &Gadget::size)
            .field("offset", &Gadget::offset)
            .field("tint", &Gadget::tint)
            .field("target", &Gadget::target)
            .field("caption", &Gadget::caption)
            .field("peer", &Gadget::peer)
            .field("items", &Gadget::items)
            .field("numbers", &Gadget::numbers)
            .field("onUse", &Gadget::on_use)
            .op("Poke", &Gadget::Poke)
            .op("Add", &Gadget::Add)
            .op("SetSpeed", &Gadget::SetSpeed)
            .op("SetLabel", &Gadget::SetLabel)
            .op("Aim", &Gadget::Aim);
        // Count every Gadget the loader makes: a failed load must make none.
        for (auto& t : engine.registry().types()) {
            if (t->name != "Gadget") continue;
            // The factory is copied out before it is replaced. A wrapper that called t->create
            // itself would call the wrapper again without end.
            auto inner = t->create;
            t->create = [this, inner] {
                // The count goes up before the inner factory runs, so even a Gadget that is made
                // and dropped again is noticed.
                ++gadgets_made;
                return inner();
            };
        }
        // The clip is handed to the audio system directly, so a field that says "click" can be
        // resolved although the temporary directory has no sound file.
        auto click = std::make_shared<AudioClip>();
        click->name = "click";
        click->samples.resize(100);
        engine.audio().add_clip(click);
        engine.set_scene_loader(loader.builder());
        // Start is built by code and not from a file, so it can be loaded at any time, even after
        // refused() has deleted the scene folder. Its one object serves as the sign that the old
        // scene is still there.
        engine.register_scene("Start", [](Engine& e, Scene&, std::string&) {
            e.create_object("start-root");
            return true;
        });
        ASSERT_TRUE(engine.load_scene_now("Start"));
    }

    // The name may contain folders, and the text is written as given, so a test can just as well
    // store broken JSON.
    void scene(const std::string& name, std::string_view text) { dir.write("scenes/" + name + ".json", text); }

    // Loads the scene "Bad" from `files` alone (relative path, text) and checks that it is
    // refused whole: the running scene stays and nothing of the new one was made. Returns the
    // reason the log gives, after "Scene 'Bad' could not be loaded: ".
    std::string refused(const std::vector<std::pair<std::string, std::string>>& files) {
        // "Bad" is put on the build list even when the case writes no file for it, which is how a
        // missing scene file is tested.
        engine.set_build_scenes({"Start", "Bad"});
        // Both folders are emptied so that a prefab left by an earlier case cannot satisfy, or
        // spoil, a reference in this one.
        std::filesystem::remove_all(dir.path() / "scenes");
        std::filesystem::remove_all(dir.path() / "prefabs");
        for (auto& [path, text] : files) dir.write(path, text);
        // All the cases of a test share one log; remembering its length here means that only lines
        // from this load are judged.
        const std::size_t log_from = engine.log().size();
        // Unlike load_scene_now, this asks for the scene as a running game would, and the frame
        // that follows gives the engine the chance to carry the request out.
        engine.load_scene("Bad");
        engine.frame(1.0 / 60.0);
        EXPECT_EQ(engine.active_scene()->name(), "Start");
        EXPECT_NE(engine.find("start-root"), nullptr);
        // This holds only in a test that has not loaded any Gadget before, because the counter is
        // never reset.
        EXPECT_EQ(gadgets_made, 0);
        const auto lines = engine.log().lines(log_from);
        // One refusal gives one line: a second would mean that the loader went on after its first
        // error or reported it twice.
        EXPECT_EQ(lines.size(), 1u);
        const std::string_view lead = "Scene 'Bad' could not be loaded: ";
        // A line that starts differently is returned whole, so the caller's comparison fails and
        // prints what was really logged. With no line at all the result is empty. substr copes
        // with a line shorter than the lead.
        if (lines.empty() || lines[0].substr(0, lead.size()) != lead) return lines.empty() ? "" : lines[0];
        return lines[0].substr(lead.size());
    }
    void prefab(const std::string& name, std::string_view text) { dir.write("prefabs/" + name + ".json", text); }
    // The directory as text, as it appears in error messages; the error tables write "{d}" in its
    // place, since the path differs from run to run.
    std::string d() const { return dir.path().string(); }

    // Root by name, then children by name (inactive ones too).
    GameObject* at(std::string_view path) {
        // Only the first slash splits the path: "Hub/Second" gives the root "Hub" and leaves
        // "Second" to child(). Without a slash, substr takes the whole text as the head. The first
        // root of that name decides, so with two roots called "Sun" the second cannot be reached
        // this way.
        const auto slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        for (auto& r : engine.active_scene()->roots())
            if (r->name() == head) return slash == std::string_view::npos ? r.get() : r->child(path.substr(slash + 1));
        return nullptr;
    }
    // index counts only the Gadgets on the object, from 0. A missing object or Gadget throws with
    // the path in the message, so gtest reports a failed test where a null reference would bring
    // the whole run down.
    Gadget& gadget(std::string_view path, std::size_t index = 0) {
        GameObject* o = at(path);
        if (!o) throw std::runtime_error(fmt::format("no object {}", path));
        auto all = o->get_components<Gadget>();
        if (index >= all.size()) throw std::runtime_error(fmt::format("no gadget {} on {}", index, path));
        return *all[index];
    }
};

}  // namespace

TEST_F(Loader, SetsEveryKindOfFieldTransformsAndFlags) {
    // Hub's fields come before its children in the text, so "Hub/First" names an object that has
    // not been read yet: references can be resolved only once the whole scene is known. The items
    // list tries the ways to write a path: from a root, with a leading slash, by child index
    // counted from 0 ("Hub[1]" is Second), and null for no object.
    scene("Good", R"({
      // comments are allowed
      "objects": [
        { "name": "Hub", "tag": "Cars", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
          "components": [ { "type": "Gadget", "fields": {
              "flag": true, "count": -7, "speed": 2, "label": "hi", "size": [3, 4], "offset": [5, 6, 7.5],
              "tint": "#ff000080", "target": "Hub/Second", "caption": "Hub/First",
              "peer": { "object": "Hub/Second", "component": "Gadget", "index": 1 },
              "items": ["Hub/First", "/Hub/Second", "Hub[1]", null], "numbers": [1, 2, 3],
              "onUse": [ { "target": "Hub/Second", "type": "Gadget", "op": "Poke" },
                         { "target": "Hub/Second", "type": "Gadget", "op": "Add", "arg": 5 },
                         { "target": "Hub/Second", "type": "Gadget", "op": "SetSpeed", "arg": 4 },
                         { "target": "Hub/Second", "type": "Gadget", "op": "SetLabel", "arg": "set" },
                         { "target": "Hub/Second", "type": "Gadget", "op": "Aim", "arg": "Hub" } ] } } ],
          "children": [
            { "name": "First", "active": false, "components": [ { "type": "Text", "fields": { "text": "one" } } ] },
            { "name": "Second", "components": [ { "type": "Gadget" }, { "type": "Gadget", "fields": { "label": "two", "enabled": false } } ] } ] },
        { "name": "Bar", "components": [ { "type": "Slider", "fields": { "maxValue": 200, "wholeNumbers": true, "value": 150.4 } } ] },
        { "name": "Sound", "components": [ { "type": "AudioSource", "fields": { "clip": "click", "volume": 0.5 } } ] }
      ] })");
    // On failure the last log line is printed, which holds the loader's reason. Stopping here
    // matters, because the checks below dereference objects of the new scene.
    ASSERT_TRUE(engine.load_scene_now("Good")) << engine.log().lines().back();
    EXPECT_EQ(engine.active_scene()->name(), "Good");

    GameObject& hub = *at("Hub");
    EXPECT_EQ(hub.tag(), "Cars");
    EXPECT_EQ(hub.transform().local_position(), Vec3(1, 2, 3));
    EXPECT_NEAR(hub.transform().local_euler_angles().y, 90.0f, 1e-3f);
    EXPECT_EQ(hub.transform().local_scale(), Vec3(2, 2, 2));
    ASSERT_EQ(hub.child_count(), 2u);
    EXPECT_EQ(hub.child(0)->name(), "First");
    // First is inactive, yet its Text is still found as a reference target further down.
    EXPECT_FALSE(hub.child(0)->active_self());
    EXPECT_TRUE(hub.child(1)->active_in_hierarchy());

    Gadget& g = gadget("Hub");
    EXPECT_TRUE(g.flag);
    EXPECT_EQ(g.count, -7);
    EXPECT_EQ(g.speed, 2.0f);
    EXPECT_EQ(g.label, "hi");
    EXPECT_EQ(g.label_at_awake, "hi") << "fields are set before the scene's life cycle starts";
    EXPECT_EQ(g.size, Vec2(3, 4));
    EXPECT_EQ(g.offset, Vec3(5, 6, 7.5f));
    // Each pair of hex digits is one channel divided by 255: ff is 255 and gives 1, 00 gives 0,
    // and the last pair, 80, is 128 and gives an alpha of about 0.502.
    EXPECT_EQ(g.tint, (Color{1, 0, 0, 128.0f / 255.0f}));
    EXPECT_EQ(g.target.get(), at("Hub/Second"));
    // The path names only the object; the type of the field, a Text, decides which of its
    // components is meant.
    EXPECT_EQ(g.caption.get(), at("Hub/First")->get_component<Text>());
    // Second carries two Gadgets, so a bare path could not name the later one. The longer form
    // with "index": 1 picks it.
    EXPECT_EQ(g.peer.get(), &gadget("Hub/Second", 1));
    ASSERT_EQ(g.items.size(), 4u);
    EXPECT_EQ(g.items[0].get(), at("Hub/First"));
    EXPECT_EQ(g.items[1].get(), at("Hub/Second"));
    EXPECT_EQ(g.items[2].get(), at("Hub/Second"));
    // A null in the file stays in the list as an empty reference, so the entries around it keep
    // their positions.
    EXPECT_EQ(g.items[3].get(), nullptr);
    EXPECT_EQ(g.numbers, (std::vector<int>{1, 2, 3}));
    // Gadget registers no "enabled" itself; the field comes from Behaviour, its registered parent.
    EXPECT_FALSE(gadget("Hub/Second", 1).enabled());

    // Loading only stored the actions; nothing has been called until now. Second has two Gadgets
    // and the first one receives the calls. Its count starts at 0, so Add with 5 gives 5.
    engine.run_actions(g.on_use);
    Gadget& second = gadget("Hub/Second");
    EXPECT_EQ(second.pokes, 1);
    EXPECT_EQ(second.count, 5);
    EXPECT_EQ(second.speed, 4.0f);
    EXPECT_EQ(second.label, "set");
    // The argument "Hub" was written as a string, but Aim takes an object, so it was resolved as a
    // path, while "set" for SetLabel stayed plain text.
    EXPECT_EQ(second.aimed.get(), &hub);

    // maxValue and wholeNumbers come before value in the file, so 150.4 meets a slider that
    // already reaches 200 and keeps whole numbers, and becomes 150.
    EXPECT_EQ(at("Bar")->get_component<Slider>()->value(), 150.0f) << "fields are set in the order written";
    auto* source = at("Sound")->get_component<AudioSource>();
    ASSERT_TRUE(source->clip);
    EXPECT_EQ(source->clip->name, "click");
    EXPECT_EQ(source->volume, 0.5f);
}

TEST_F(Loader, PrefabInstancesTakeOverridesAndResolveTheirOwnReferences) {
    // Inside a prefab "Passenger" means the child of the instance at hand, and "." means the
    // instance's own root. With two instances in the scene, a path resolved from the scene's roots
    // could not tell them apart.
    prefab("Bay", R"({ "name": "Bay", "tag": "bay",
        "components": [ { "type": "Gadget", "fields": { "speed": 1, "target": "Passenger", "peer": "." } } ],
        "children": [ { "name": "Passenger", "position": [3, 0, 0], "components": [ { "type": "Gadget", "fields": { "label": "walker" } } ] } ] })");
    // Bay1 takes the prefab nearly as it is. Bay2 changes one field of the root, points its target
    // into the other instance, renames and moves the child, and adds a component and a child of
    // its own.
    scene("Good", R"({ "objects": [
        { "prefab": "Bay", "name": "Bay1", "position": [0, 0, 10] },
        { "prefab": "Bay", "name": "Bay2", "active": false,
          "overrides": { ".": { "Gadget": { "speed": 3, "target": "/Bay1/Passenger" } },
                         "Passenger": { "name": "Rider", "position": [4, 0, 0], "Gadget": { "label": "rider" } } },
          "components": [ { "type": "Text", "fields": { "text": "added" } } ],
          "children": [ { "name": "Extra" } ] } ] })");
    ASSERT_TRUE(engine.load_scene_now("Good")) << engine.log().lines().back();

    GameObject& bay1 = *at("Bay1");
    EXPECT_EQ(bay1.tag(), "bay");
    EXPECT_EQ(bay1.transform().position(), Vec3(0, 0, 10));
    EXPECT_EQ(gadget("Bay1").target.get(), at("Bay1/Passenger")) << "a prefab's paths start at its own instance";
    // "." gives an object, and the field's type then selects the Gadget on it.
    EXPECT_EQ(gadget("Bay1").peer.get(), &gadget("Bay1"));
    EXPECT_EQ(gadget("Bay1/Passenger").label, "walker");

    GameObject& bay2 = *at("Bay2");
    EXPECT_FALSE(bay2.active_self());
    EXPECT_EQ(gadget("Bay2").speed, 3.0f);
    EXPECT_EQ(gadget("Bay2").target.get(), at("Bay1/Passenger")) << "paths in a scene's overrides start at the scene";
    // The override for this Gadget names speed and target only. peer keeps the prefab's value and
    // still resolves within Bay2, so overrides work field by field and do not replace the whole
    // set.
    EXPECT_EQ(gadget("Bay2").peer.get(), &gadget("Bay2"));
    ASSERT_EQ(bay2.child_count(), 2u);
    // The override is keyed by "Passenger", the name in the prefab, while the finished object
    // answers to its new name "Rider".
    EXPECT_EQ(bay2.child(0)->name(), "Rider");
    EXPECT_EQ(bay2.child(0)->transform().local_position(), Vec3(4, 0, 0));
    EXPECT_EQ(gadget("Bay2/Rider").label, "rider");
    // Children added by the instance follow the ones the prefab brings, so the prefab's own
    // indices do not shift.
    EXPECT_EQ(bay2.child(1)->name(), "Extra");
    // The prefab's Gadget and the added Text: the instance's components extend the prefab's list
    // and do not replace it.
    ASSERT_EQ(bay2.components().size(), 2u);
    EXPECT_EQ(bay2.get_component<Text>()->text, "added");
}

TEST_F(Loader, AScenesFieldStringsAreKnownBeforeItLoadsAndItCreatesNothing) {
    // What a renderer reads ahead: each string a field is set to, prefabs and groups
    // expanded, overrides taken, in the order written; nothing made, nothing loaded.
    prefab("Bay", R"({ "name": "Bay", "components": [ { "type": "Gadget", "fields": { "label": "bay" } } ],
        "children": [ { "name": "Sign", "components": [ { "type": "Gadget", "fields": { "label": "sign", "speed": 2 } } ] } ] })");
    // A file with "objects" in place of a single root is a group: its instance stands for several
    // roots, here Left and Lamp.
    prefab("Row", R"({ "objects": [ { "prefab": "Bay", "name": "Left" }, { "name": "Lamp", "components": [ { "type": "Text", "fields": { "text": "lamp" } } ] } ] })");
    scene("Ahead", R"({ "objects": [
        { "name": "First", "components": [ { "type": "Gadget", "fields": { "label": "first" } }, { "type": "Gadget" } ] },
        { "prefab": "Bay", "name": "Changed", "overrides": { "Sign": { "Gadget": { "label": "changed" } } } },
        { "prefab": "Row", "overrides": { "Lamp": { "Text": { "text": "lit" } } } } ] })");
    using F = SceneLoader::FieldName;
    // First gives "first", and its second Gadget, which sets no label, gives nothing. Changed
    // gives "bay" and then "changed" in place of "sign". The group's Left gives "bay" and "sign".
    // Repeated strings are kept, so a caller who wants each one once has to sort that out.
    EXPECT_EQ(loader.field_strings(engine, "Ahead", {F{"Gadget", "label"}}), (std::vector<std::string>{"first", "bay", "changed", "bay", "sign"}));
    // The order of the request comes first and the order of the scene second: the texts, then the
    // speeds, then the labels. "lit" stands alone because the override has replaced "lamp".
    EXPECT_EQ(loader.field_strings(engine, "Ahead", {F{"Text", "text"}, F{"Gadget", "speed"}, F{"Gadget", "label"}}),
              (std::vector<std::string>{"lit", "first", "bay", "changed", "bay", "sign"}))
        << "field by field; a number is no string";
    EXPECT_EQ(gadgets_made, 0);
    EXPECT_EQ(engine.active_scene()->name(), "Start");

    // A scene that would not load, or a type nobody registered, names nothing.
    scene("Broken", R"({ "objects": [ { "name": "A", "components": [ { "type": "Gadget", "fields": { "label": "a" } } ] }, { "prefab": "Nowhere" } ] })");
    // Broken has a good label before its missing prefab, so an empty result shows that no partial
    // list is handed out. "../Ahead" would lead out of the scene folder and is treated like a
    // scene that does not exist.
    for (const char* name : {"Broken", "Missing", "../Ahead"}) EXPECT_TRUE(loader.field_strings(engine, name, {F{"Gadget", "label"}}).empty()) << name;
    EXPECT_TRUE(loader.field_strings(engine, "Ahead", {F{"NoSuchType", "label"}}).empty());

    // Reading ahead changed nothing: the scene then loads as written.
    ASSERT_TRUE(engine.load_scene_now("Ahead")) << engine.log().lines().back();
    // The label comes from the override and not from the prefab's "sign", although both were
    // parsed by the earlier read.
    EXPECT_EQ(gadget("Changed/Sign").label, "changed");
}

TEST_F(Loader, ReadsAheadOnAThreadWhileTheGameLoadsAndRuns) {
    // As the desktop player reads its first scene's textures: on another thread, through a
    // copy of the loader (sharing its parsed files), while this one loads and plays.
    prefab("Bay", R"({ "name": "Bay", "components": [ { "type": "Gadget", "fields": { "label": "bay" } } ] })");
    std::string objects;
    // The comma goes before every entry but the first, since JSON allows none at the end. Doubled
    // braces are how fmt writes a single one.
    for (int i = 0; i < 50; ++i) objects += fmt::format(R"({}{{ "prefab": "Bay", "name": "B{}" }})", i ? "," : "", i);
    scene("Ahead", R"({ "objects": [ )" + objects + " ] }");
    // Other uses the same prefab as Ahead, so both threads want the same parsed file, which is the
    // sharing this test is about.
    scene("Other", R"({ "objects": [ { "prefab": "Bay", "name": "Here" } ] })");
    std::vector<std::string> read;
    // The copy is made on this thread, before the new one starts, so the two never use the same
    // loader object. engine and read are captured by reference and must outlive the thread.
    std::thread ahead([&, copy = loader] { read = copy.field_strings(engine, "Ahead", {{"Gadget", "label"}}); });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(engine.load_scene_now("Other")) << engine.log().lines().back();
        engine.frame(1.0 / 60.0);
    }
    // read is a plain vector without a lock. Only after the join has the other thread surely
    // finished writing it.
    ahead.join();
    // One label for each of the 50 instances: a read disturbed by the other loads would show as a
    // wrong count or text.
    EXPECT_EQ(read, std::vector<std::string>(50, "bay"));
}

TEST_F(Loader, NestedPrefabsAndVariantsTakeOverridesAtEveryLevel) {
    // The innermost value: every speed checked below starts as this 1 and is changed, or not, by
    // the layers around it.
    prefab("parts/Wheel", R"({ "name": "Wheel", "components": [ { "type": "Gadget", "fields": { "speed": 1 } } ] })");
    // Car holds two instances of one prefab and overrides only the back one, so the two wheels
    // differ although they share a file.
    prefab("Car", R"({ "name": "Car",
        "components": [ { "type": "Gadget", "fields": { "target": "FrontWheel" } } ],
        "children": [ { "prefab": "parts/Wheel", "name": "FrontWheel" },
                      { "prefab": "parts/Wheel", "name": "BackWheel", "overrides": { ".": { "Gadget": { "speed": 2 } } } } ] })");
    // The root of this prefab is itself an instance, which makes it a variant of Car. It may
    // override what lies inside Car and add children and components, and its own paths can name
    // both.
    prefab("RedCar", R"({ "prefab": "Car", "name": "RedCar",
        "overrides": { "FrontWheel": { "Gadget": { "speed": 5 } } },
        "children": [ { "name": "Roof" } ],
        "components": [ { "type": "Gadget", "fields": { "target": "Roof" } } ] })");
    scene("Good", R"({ "objects": [
        { "prefab": "RedCar", "name": "Mine", "overrides": { "BackWheel": { "Gadget": { "speed": 9 } } } },
        { "prefab": "Car" } ] })");
    ASSERT_TRUE(engine.load_scene_now("Good")) << engine.log().lines().back();

    // The outermost override wins. FrontWheel starts at 1, Car leaves it, and RedCar makes it 5.
    // BackWheel goes from 1 to 2 in Car and to 9 in the scene.
    EXPECT_EQ(gadget("Mine/FrontWheel").speed, 5.0f);
    EXPECT_EQ(gadget("Mine/BackWheel").speed, 9.0f);
    EXPECT_EQ(gadget("Mine").target.get(), at("Mine/FrontWheel"));
    // The second Gadget is the one RedCar adds, and its "Roof" is found among the children RedCar
    // adds, after Car's two wheels.
    EXPECT_EQ(gadget("Mine", 1).target.get(), at("Mine/Roof"));
    EXPECT_EQ(at("Mine")->child(2)->name(), "Roof");
    // This plain Car has no name in the scene and takes the prefab's. Its wheels still have speeds
    // 1 and 2, so building the variant did not write into the shared data of Car.
    EXPECT_EQ(gadget("Car/FrontWheel").speed, 1.0f);
    EXPECT_EQ(gadget("Car/BackWheel").speed, 2.0f);
    EXPECT_EQ(gadget("Car").target.get(), at("Car/FrontWheel"));
}

TEST_F(Loader, AGroupPrefabPlacesItsRootsWhereItsInstanceStands) {
    prefab("Bay", R"({ "name": "Bay", "components": [ { "type": "Gadget", "fields": { "speed": 1 } } ], "children": [ { "name": "Seat" } ] })");
    // This group is used twice, once inside rig/Rig and once directly in the scene, which is how
    // two roots named "Sun" come about.
    prefab("rig/Lights", R"({ "objects": [ { "name": "Sun", "components": [ { "type": "Gadget", "fields": { "label": "sun" } } ] } ] })");
    // Paths in a group read from the scene's roots: its own ("Manager", "/Bay1/Seat") and the
    // scene's around it ("After") alike.
    prefab("rig/Rig", R"({ "objects": [
        { "name": "Manager", "components": [ { "type": "Gadget", "fields": { "count": 1, "target": "After", "items": ["/Bay1/Seat", "Manager"] } } ] },
        { "prefab": "rig/Lights" },
        { "prefab": "Bay", "name": "Bay1" } ] })");
    // The overrides on the Rig instance also reach "Sun", which comes from the group nested in it:
    // to the instance, all the roots of a group count alike, however deep they come from.
    scene("Good", R"({ "objects": [
        { "name": "Before" },
        { "prefab": "rig/Rig", "overrides": { "Manager": { "Gadget": { "count": 7 } },
                                              "Sun": { "position": [1, 2, 3] },
                                              "Bay1/Seat": { "tag": "seat" } } },
        { "name": "After", "components": [ { "type": "Gadget", "fields": { "target": "Manager", "items": ["Sun", "/Sun"] } } ] },
        { "prefab": "rig/Lights", "overrides": { "Sun": { "Gadget": { "label": "second sun" } } } } ] })");
    ASSERT_TRUE(engine.load_scene_now("Good")) << engine.log().lines().back();

    std::vector<std::string> roots;
    for (auto& r : engine.active_scene()->roots()) roots.push_back(r->name());
    // The group leaves no object of its own behind. Its three roots take the place of its entry
    // between Before and After, the nested group's Sun takes its place within them, and the last
    // Sun comes from the second instance.
    EXPECT_EQ(roots, (std::vector<std::string>{"Before", "Manager", "Sun", "Bay1", "After", "Sun"}));
    EXPECT_EQ(gadget("Manager").count, 7);
    EXPECT_EQ(gadget("Manager").target.get(), at("After"));
    ASSERT_EQ(gadget("Manager").items.size(), 2u);
    EXPECT_EQ(gadget("Manager").items[0].get(), at("Bay1/Seat"));
    EXPECT_EQ(at("Bay1/Seat")->tag(), "seat");
    EXPECT_EQ(gadget("Manager").items[1].get(), at("Manager"));
    EXPECT_EQ(gadget("After").target.get(), at("Manager"));
    // The path finds the first Sun, whose label nobody overrode; the override in the scene's last
    // entry belongs to the other one.
    EXPECT_EQ(gadget("Sun").label, "sun");
    EXPECT_EQ(at("Sun")->transform().local_position(), Vec3(1, 2, 3));
    // at("Sun") stops at the first root of that name, so the second one has to be taken from the
    // end of the list.
    GameObject& second_sun = *engine.active_scene()->roots().back();
    EXPECT_EQ(second_sun.get_component<Gadget>()->label, "second sun");
    EXPECT_EQ(second_sun.transform().local_position(), Vec3(0, 0, 0)) << "overrides change one instance";
    // Two roots of one name: a path names the first.
    ASSERT_EQ(gadget("After").items.size(), 2u);
    for (const auto& item : gadget("After").items) {
        EXPECT_EQ(item.get(), at("Sun"));
        EXPECT_NE(item.get(), &second_sun);
    }
    EXPECT_EQ(gadget("Bay1").speed, 1.0f);

    std::string error;
    // A runtime instance is returned as one object, and a group has no single root to return, so
    // it is refused with null and a reason.
    EXPECT_EQ(loader.instantiate(engine, "rig/Lights", nullptr, "", error), nullptr);
    EXPECT_EQ(error, "instance of 'rig/Lights': /prefab: 'rig/Lights' is a group prefab (several root objects): it can stand only among a "
                     "scene's \"objects\"");
}

TEST_F(Loader, ARuntimeInstanceGetsItsFieldsBeforeItWakes) {
    prefab("Bay", R"({ "name": "Bay", "components": [ { "type": "Gadget", "fields": { "target": "Passenger" } } ],
                       "children": [ { "name": "Passenger" } ] })");
    std::string error;
    GameObject* parent = engine.find("start-root");
    // The text takes the same keys as an instance written in a scene file, here a name and an
    // override. The result is placed under the given parent.
    GameObject* late = loader.instantiate(engine, "Bay", parent, R"({ "name": "Late", "overrides": { ".": { "Gadget": { "label": "late" } } } })", error);
    ASSERT_NE(late, nullptr) << error;
    EXPECT_EQ(late->parent(), parent);
    EXPECT_TRUE(late->active_in_hierarchy());
    auto* g = late->get_component<Gadget>();
    // No frame has run since the call, so awake was already done inside instantiate, and it saw
    // the overridden label.
    EXPECT_EQ(g->label_at_awake, "late");
    // The prefab's path still starts at the instance's root, although that root now hangs below
    // another object.
    EXPECT_EQ(g->target.get(), late->child("Passenger"));

    // The successful instance above has already been counted, so the refusals below are measured
    // from here.
    const int made = gadgets_made;
    EXPECT_EQ(loader.instantiate(engine, "Ghost", nullptr, "", error), nullptr);
    // The message begins with the file that is missing and then says who asked for it, since there
    // is no scene file to blame.
    EXPECT_EQ(error, fmt::format("{}/prefabs/Ghost.json: file not found, from instance of 'Ghost': /prefab", d()));
    EXPECT_EQ(loader.instantiate(engine, "Bay", nullptr, R"({ "overrides": { ".": { "Gadget": { "speed": "x" } } } })", error), nullptr);
    // There is no file for text passed in at run time, so the place is given as a path within that
    // text, after the name of the prefab.
    EXPECT_EQ(error, "instance of 'Bay': /overrides/./Gadget/speed: expected a number, found a string");
    EXPECT_EQ(gadgets_made, made);
}

namespace {
// One broken set of files and the reason its load must give. files holds everything the load can
// find, because refused() empties the folders first.
struct ErrorCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, text
    std::string message;                                    // "{d}" stands for the content dir
    bool prefix = false;                                    // the reason is the JSON library's own
};
}  // namespace

TEST_F(Loader, BadDataFailsWithFileJsonPathAndReasonAndCreatesNothing) {
    // A good prefab with a Gadget at its root and a child Seat without one, so the override cases
    // can miss either a child or a component.
    const std::string bay = R"({ "name": "Bay", "components": [ { "type": "Gadget" } ], "children": [ { "name": "Seat" } ] })";
    // Two good roots, Gear with a Gadget and Spare without, for the cases in which only the use of
    // the group is wrong.
    const std::string group = R"({ "objects": [ { "name": "Gear", "components": [ { "type": "Gadget" } ] }, { "name": "Spare" } ] })";
    // Each scene starts with a valid Gadget, so a loader that created as it read would show it.
    auto with = [](const std::string& objects) {
        // A and B come first, so the object under test is always at /objects/2. A has a Gadget but
        // no children and B has no components, which lets the cases name targets that exist and
        // yet do not fit.
        return R"({ "objects": [ { "name": "A", "components": [ { "type": "Gadget" } ] }, { "name": "B" }, )" + objects + " ] }";
    };
    // Puts the fields on the Gadget of a third object, C. With it the scene has three roots, which
    // is the number the case with root index 7 reports.
    auto fields = [&](const std::string& f) { return with(R"({ "name": "C", "components": [ { "type": "Gadget", "fields": { )" + f + " } } ] }"); };
    const std::string c = "{d}/scenes/Bad.json: /objects/2/components/0/fields/";
    // A reason reads as the file, the JSON path of the fault, and what is wrong. Inside prefabs
    // the chain follows outwards, each step saying which prefab and from where, so the innermost
    // file comes first. A slash within a key is written ~1, as JSON Pointer has it: the key
    // "Gear/Wheel" appears as Gear~1Wheel. 3000000000 is a whole number but above 2147483647, so
    // its message says so and does not call it a fraction.
    const std::vector<ErrorCase> cases = {
        {"unknown type", {{"scenes/Bad.json", with(R"({ "components": [ { "type": "Gizmo" } ] })")}},
         "{d}/scenes/Bad.json: /objects/2/components/0/type: unknown type 'Gizmo'"},
        {"component without type", {{"scenes/Bad.json", with(R"({ "components": [ { "fields": {} } ] })")}},
         "{d}/scenes/Bad.json: /objects/2/components/0: a component needs \"type\""},
        {"unknown field", {{"scenes/Bad.json", fields(R"("speed": 2, "sped": 3)")}}, c + "sped: Gadget has no field 'sped'"},
        {"string for a float", {{"scenes/Bad.json", fields(R"("speed": "fast")")}}, c + "speed: expected a number, found a string"},
        {"fraction for an int", {{"scenes/Bad.json", fields(R"("count": 1.5)")}}, c + "count: expected a whole number within 32 bits, found a number"},
        {"int beyond 32 bits", {{"scenes/Bad.json", fields(R"("count": 3000000000)")}},
         c + "count: expected a whole number within 32 bits, found a whole number"},
        {"number for a bool", {{"scenes/Bad.json", fields(R"("flag": 1)")}}, c + "flag: expected true or false, found a whole number"},
        {"short vector", {{"scenes/Bad.json", fields(R"("offset": [1, 2])")}}, c + "offset: expected [x, y, z], found an array"},
        {"bad colour", {{"scenes/Bad.json", fields(R"("tint": "#12345")")}},
         c + "tint: expected a colour: [r, g, b], [r, g, b, a] or \"#rrggbb\", found a string"},
        {"dangling root", {{"scenes/Bad.json", fields(R"("target": "Missing/Child")")}},
         c + "target: no object at 'Missing/Child': no root object 'Missing'"},
        {"dangling child", {{"scenes/Bad.json", fields(R"("target": "A/Nope")")}}, c + "target: no object at 'A/Nope': 'A' has no child 'Nope'"},
        {"child index out of range", {{"scenes/Bad.json", fields(R"("target": "A[3]")")}},
         c + "target: no object at 'A[3]': 'A' has 0 children, no [3]"},
        {"root index out of range", {{"scenes/Bad.json", fields(R"("target": "/[7]")")}},
         c + "target: no object at '/[7]': the scene has 3 root objects, no [7]"},
        {"prefab root outside a prefab", {{"scenes/Bad.json", fields(R"("target": ".")")}},
         c + "target: no object at '.': '.' (the prefab root) only means something inside a prefab"},
        {"component missing on the object", {{"scenes/Bad.json", fields(R"("caption": "A")")}}, c + "caption: 'A' has no Text"},
        {"component of the wrong type", {{"scenes/Bad.json", fields(R"("caption": { "object": "A", "component": "Gadget" })")}},
         c + "caption: a Gadget does not fit this field (it takes a Text)"},
        {"component index out of range", {{"scenes/Bad.json", fields(R"("peer": { "object": "A", "index": 1 })")}},
         c + "peer: 'A' has no Gadget[1] (it has 1)"},
        {"array element of the wrong kind", {{"scenes/Bad.json", fields(R"("items": ["A", 5])")}}, c + "items/1: expected a path (string), found a whole number"},
        {"unknown operation", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gadget", "op": "Pock" } ])")}},
         c + "onUse/0/op: Gadget has no operation 'Pock'"},
        {"action type unknown", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gizmo", "op": "Poke" } ])")}},
         c + "onUse/0/type: unknown type 'Gizmo'"},
        {"action target without the type", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "B", "type": "Gadget", "op": "Poke" } ])")}},
         c + "onUse/0/target: 'B' has no Gadget"},
        {"action target dangling", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "Nobody", "type": "Gadget", "op": "Poke" } ])")}},
         c + "onUse/0/target: no object at 'Nobody': no root object 'Nobody'"},
        {"action argument missing", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gadget", "op": "Add" } ])")}},
         c + "onUse/0: Gadget.Add needs an argument (int)"},
        {"action argument of the wrong kind", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gadget", "op": "Add", "arg": "two" } ])")}},
         c + "onUse/0/arg: expected a whole number within 32 bits, found a string"},
        {"action argument to an operation without one",
         {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gadget", "op": "Poke", "arg": 1 } ])")}},
         c + "onUse/0/arg: Gadget.Poke takes no argument"},
        {"action without op", {{"scenes/Bad.json", fields(R"("onUse": [ { "target": "A", "type": "Gadget" } ])")}}, c + "onUse/0: an action needs \"op\""},
        {"unknown sound clip", {{"scenes/Bad.json", with(R"({ "components": [ { "type": "AudioSource", "fields": { "clip": "boom" } } ] })")}},
         "{d}/scenes/Bad.json: /objects/2/components/0/fields/clip: no sound clip 'boom' (content/sounds/boom.wav)"},
        {"misspelt object key", {{"scenes/Bad.json", with(R"({ "positon": [0, 0, 0] })")}}, "{d}/scenes/Bad.json: /objects/2/positon: unknown key 'positon'"},
        {"fields outside \"fields\"", {{"scenes/Bad.json", with(R"({ "components": [ { "type": "Gadget", "speed": 2 } ] })")}},
         "{d}/scenes/Bad.json: /objects/2/components/0/speed: unknown key 'speed' (fields go in \"fields\")"},
        {"scene not an object", {{"scenes/Bad.json", "[1, 2]"}}, "{d}/scenes/Bad.json: /: expected an object with \"objects\", found an array"},
        {"scene without objects", {{"scenes/Bad.json", "{}"}}, "{d}/scenes/Bad.json: /: a scene needs \"objects\""},
        {"missing scene file", {}, "{d}/scenes/Bad.json: file not found"},
        {"key written twice", {{"scenes/Bad.json", fields(R"("speed": 2, "count": 1, "speed": 3)")}},
         "{d}/scenes/Bad.json: /objects/2/components/0/fields/speed: the key 'speed' is written twice"},
        {"key written twice in an array element", {{"scenes/Bad.json", R"({ "objects": [ { "name": "A" }, [1, {"x": [], "x": 2}] ] })"}},
         "{d}/scenes/Bad.json: /objects/1/1/x: the key 'x' is written twice"},
        {"malformed scene", {{"scenes/Bad.json", R"({ "objects": [ { "name": "A",, } ] })"}},
         "{d}/scenes/Bad.json: malformed JSON: parse error at line 1, column", true},
        {"missing prefab", {{"scenes/Bad.json", with(R"({ "prefab": "Ghost" })")}},
         "{d}/prefabs/Ghost.json: file not found, from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"malformed prefab", {{"prefabs/Bay.json", "{ \"name\": "}, {"scenes/Bad.json", with(R"({ "prefab": "Bay" })")}},
         "{d}/prefabs/Bay.json: malformed JSON: parse error at line 1, column", true},
        {"prefab name leaving the folder", {{"scenes/Bad.json", with(R"({ "prefab": "../scenes/Bad" })")}},
         "{d}/scenes/Bad.json: /objects/2/prefab: '../scenes/Bad' is not a valid prefab name"},
        {"error inside a prefab", {{"prefabs/Bay.json", R"({ "components": [ { "type": "Gadget", "fields": { "speed": "x" } } ] })"},
                                    {"scenes/Bad.json", with(R"({ "prefab": "Bay" })")}},
         "{d}/prefabs/Bay.json: /components/0/fields/speed: expected a number, found a string, in prefab 'Bay' from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"prefab containing itself", {{"prefabs/Loop.json", R"({ "prefab": "Loop" })"}, {"scenes/Bad.json", with(R"({ "prefab": "Loop" })")}},
         "{d}/prefabs/Loop.json: /prefab: prefab cycle: Loop -> Loop, in prefab 'Loop' from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"prefab cycle through another",
         {{"prefabs/P.json", R"({ "children": [ { "prefab": "Q" } ] })"},
          {"prefabs/Q.json", R"({ "children": [ { "prefab": "P" } ] })"},
          {"scenes/Bad.json", with(R"({ "prefab": "P" })")}},
         "{d}/prefabs/Q.json: /children/0/prefab: prefab cycle: P -> Q -> P, in prefab 'Q' from {d}/prefabs/P.json: /children/0/prefab, in prefab 'P' from "
         "{d}/scenes/Bad.json: /objects/2/prefab"},
        {"override path dangling", {{"prefabs/Bay.json", bay}, {"scenes/Bad.json", with(R"({ "prefab": "Bay", "overrides": { "Door": { "active": false } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/Door: no object at 'Door' in the instance: 'Bay' has no child 'Door'"},
        {"override path absolute", {{"prefabs/Bay.json", bay}, {"scenes/Bad.json", with(R"({ "prefab": "Bay", "overrides": { "/Bay": { "active": false } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/~1Bay: override paths are relative to the instance ('.' is its root)"},
        {"override of a component the object lacks",
         {{"prefabs/Bay.json", bay}, {"scenes/Bad.json", with(R"({ "prefab": "Bay", "overrides": { "Seat": { "Gadget": { "speed": 2 } } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/Seat/Gadget: 'Seat' has no Gadget to override"},
        {"override of an unknown field",
         {{"prefabs/Bay.json", bay}, {"scenes/Bad.json", with(R"({ "prefab": "Bay", "overrides": { ".": { "Gadget": { "sped": 2 } } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/./Gadget/sped: Gadget has no field 'sped'"},
        {"override of an unknown key",
         {{"prefabs/Bay.json", bay}, {"scenes/Bad.json", with(R"({ "prefab": "Bay", "overrides": { ".": { "colour": 2 } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/./colour: unknown key or type 'colour'"},
        {"group instance given a name", {{"prefabs/G.json", group}, {"scenes/Bad.json", with(R"({ "prefab": "G", "name": "Rig" })")}},
         "{d}/scenes/Bad.json: /objects/2/name: 'name' on an instance of the group prefab 'G': a group's instance takes only \"overrides\", whose "
         "paths start at its roots"},
        {"group as a child", {{"prefabs/G.json", group}, {"scenes/Bad.json", with(R"({ "name": "P", "children": [ { "prefab": "G" } ] })")}},
         "{d}/scenes/Bad.json: /objects/2/children/0/prefab: 'G' is a group prefab (several root objects): it can stand only among a scene's "
         "\"objects\""},
        {"group as a prefab's root", {{"prefabs/G.json", group}, {"prefabs/V.json", R"({ "prefab": "G" })"}, {"scenes/Bad.json", with(R"({ "prefab": "V" })")}},
         "{d}/prefabs/V.json: /prefab: 'G' is a group prefab (several root objects): it can stand only among a scene's \"objects\", in prefab 'V' "
         "from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"group override of '.'", {{"prefabs/G.json", group}, {"scenes/Bad.json", with(R"({ "prefab": "G", "overrides": { ".": { "active": false } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/.: override paths in a group start at one of its roots ('Root', 'Root/Child')"},
        {"group override path dangling",
         {{"prefabs/G.json", group}, {"scenes/Bad.json", with(R"({ "prefab": "G", "overrides": { "Gear/Wheel": { "active": false } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/Gear~1Wheel: no object at 'Gear/Wheel' in the group: 'Gear' has no child 'Wheel'"},
        {"group override field of the wrong kind",
         {{"prefabs/G.json", group}, {"scenes/Bad.json", with(R"({ "prefab": "G", "overrides": { "Gear": { "Gadget": { "speed": "x" } } } })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides/Gear/Gadget/speed: expected a number, found a string"},
        {"error inside a group", {{"prefabs/G.json", R"({ "objects": [ { "name": "Gear" }, { "name": "Spare", "componens": [] } ] })"},
                                  {"scenes/Bad.json", with(R"({ "prefab": "G" })")}},
         "{d}/prefabs/G.json: /objects/1/componens: unknown key 'componens', in prefab 'G' from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"group file with another key", {{"prefabs/G.json", R"({ "objects": [], "name": "G" })"}, {"scenes/Bad.json", with(R"({ "prefab": "G" })")}},
         "{d}/prefabs/G.json: /name: unknown key 'name' (a group prefab holds only \"objects\"), in prefab 'G' from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"group containing itself", {{"prefabs/G.json", R"({ "objects": [ { "name": "Gear" }, { "prefab": "G" } ] })"},
                                     {"scenes/Bad.json", with(R"({ "prefab": "G" })")}},
         "{d}/prefabs/G.json: /objects/1/prefab: prefab cycle: G -> G, in prefab 'G' from {d}/scenes/Bad.json: /objects/2/prefab"},
        {"overrides without a prefab", {{"scenes/Bad.json", with(R"({ "overrides": {} })")}},
         "{d}/scenes/Bad.json: /objects/2/overrides: 'overrides' belongs to a prefab instance (no \"prefab\" here)"},
    };
    for (const ErrorCase& ec : cases) {
        SCOPED_TRACE(ec.what);
        // The message is used as a format string, so a literal brace in the table would have to be
        // doubled; "{d}" is the only placeholder.
        const std::string expected = fmt::format(fmt::runtime(ec.message), fmt::arg("d", d()));
        const std::string reason = refused(ec.files);
        // When the reason is the JSON library's own, only its beginning is compared, up to the
        // word "column"; the rest is not this loader's wording to fix.
        if (ec.prefix)
            EXPECT_EQ(reason.substr(0, expected.size()), expected);
        else
            EXPECT_EQ(reason, expected);
    }
}

// Data that would take the game down (the stack, the memory) or carry infinities into the
// simulation is refused like any other mistake, with its place.
TEST_F(Loader, LimitsRefuseWhatWouldExhaustTheStackOrTheMemory) {
    // nested_arrays wraps itself 300 times, well past the limit. The first array is level 7, so
    // the 251st is level 257, the first beyond 256. Its path needs 250 steps of "/0", since the
    // first array is the field itself.
    std::string nested_arrays, deep_pointer;
    for (int i = 0; i < 300; ++i) nested_arrays = "[" + nested_arrays + "]";
    // The scene's own object, "objects", the object, "components", the component and
    // "fields" hold 6 levels; the field's arrays reach the limit at their 251st.
    for (int i = 0; i < 250; ++i) deep_pointer += "/0";
    // Three prefabs, each a chain of 40 objects with the next one's instance at its tip.
    std::vector<std::pair<std::string, std::string>> chain = {{"scenes/Bad.json", R"({ "objects": [ { "prefab": "D0" } ] })"}};
    // Built from the tip outwards: each turn wraps the object in a parent. D0 fills depths 1 to
    // 40, D1 41 to 80, and D2 starts at 81, so depth 100 is passed inside D2. Each file alone
    // stays far below both limits, which proves that depth is counted across prefabs.
    for (int p = 0; p < 3; ++p) {
        std::string object = p < 2 ? fmt::format(R"({{ "prefab": "D{}" }})", p + 1) : "{}";
        for (int i = 0; i < 40; ++i) object = R"({ "children": [ )" + object + " ] }";
        chain.emplace_back(fmt::format("prefabs/D{}.json", p), object);
    }
    // Prefabs that fan out tenfold at each level: 111,111 objects from five small files.
    std::vector<std::pair<std::string, std::string>> fan = {{"scenes/Bad.json", R"({ "objects": [ { "prefab": "F4" } ] })"}};
    // F0 is a root with ten empty children, 11 objects. Each further level is one root with ten of
    // the level below: 111, then 1,111, 11,111 and 111,111. Parsed files stay tiny, so only a
    // count of the expanded objects can stop this.
    for (int p = 0; p < 5; ++p) {
        std::string children;
        for (int i = 0; i < 10; ++i) children += (i ? ", " : "") + (p ? fmt::format(R"({{ "prefab": "F{}" }})", p - 1) : std::string("{}"));
        fan.emplace_back(fmt::format("prefabs/F{}.json", p), R"({ "children": [ )" + children + " ] }");
    }
    // Within this test the name hides the fixture's gadget(). It returns the files for a scene
    // with one object, which is why the paths below start at /objects/0 and not at /objects/2.
    auto gadget = [](const std::string& fields) {
        return std::vector<std::pair<std::string, std::string>>{
            {"scenes/Bad.json", R"({ "objects": [ { "name": "A", "components": [ { "type": "Gadget", "fields": { )" + fields + " } } ] } ] }"}};
    };
    const std::string f = "{d}/scenes/Bad.json: /objects/0/components/0/fields/";
    // 1e39 is above the largest float, about 3.4e38, and would turn into infinity. -2e9 would fit
    // a float and is refused by the tighter bound of 1e9. For a vector the path goes down to the
    // element at fault, while a colour is judged as a whole and reported at the field.
    const std::vector<ErrorCase> cases = {
        {"arrays nested too deep", gadget(R"("numbers": )" + nested_arrays), f + "numbers" + deep_pointer + ": nested deeper than 256"},
        {"objects nested too deep across prefabs", chain, "{d}/prefabs/D2.json: /children/0", true},
        {"too many objects", fan, "{d}/prefabs/F0.json: /children/", true},
        {"a position beyond a float", {{"scenes/Bad.json", R"({ "objects": [ { "position": [0, 1e39, 0] } ] })"}},
         "{d}/scenes/Bad.json: /objects/0/position/1: 1e+39 is out of range (at most 1e+09 either way)"},
        {"an absurd scale", {{"scenes/Bad.json", R"({ "objects": [ { "scale": [1, 1, -2e9] } ] })"}},
         "{d}/scenes/Bad.json: /objects/0/scale/2: -2e+09 is out of range (at most 1e+09 either way)"},
        {"a float field beyond a float", gadget(R"("speed": 1e39)"), f + "speed: 1e+39 is out of range (at most 1e+09 either way)"},
        {"a vector field too large", gadget(R"("size": [1, 1e300])"), f + "size/1: 1e+300 is out of range (at most 1e+09 either way)"},
        {"an action argument beyond a float", gadget(R"("onUse": [ { "target": "A", "type": "Gadget", "op": "SetSpeed", "arg": -1e39 } ])"),
         f + "onUse/0/arg: -1e+39 is out of range (at most 1e+09 either way)"},
        {"a colour beyond a float", gadget(R"("tint": [1, 1e39, 1])"),
         f + "tint: expected a colour: [r, g, b], [r, g, b, a] or \"#rrggbb\", found an array"},
    };
    for (const ErrorCase& ec : cases) {
        SCOPED_TRACE(ec.what);
        const std::string expected = fmt::format(fmt::runtime(ec.message), fmt::arg("d", d()));
        const std::string reason = refused(ec.files);
        // For a failed comparison only the first 300 characters are printed, because a reason from
        // deep in the tree carries a very long path.
        if (ec.prefix)
            EXPECT_EQ(reason.substr(0, expected.size()), expected) << reason.substr(0, 300);
        else
            EXPECT_EQ(reason, expected);
    }
    // The table compared only where these two fail. Here the cause itself is checked, since the
    // same places could be named for some other mistake.
    EXPECT_NE(refused(chain).find(": objects nested deeper than 100, in prefab 'D2'"), std::string::npos);
    EXPECT_NE(refused(fan).find(": more than 50000 objects in one scene, in prefab 'F0'"), std::string::npos);

    // A huge file is refused before it is read (sparse here: no disk is filled).
    refused({{"scenes/Bad.json", "{}"}});
    // refused() has left a folder with nothing but a small valid scene, which is now stretched to
    // one byte over the limit: 64 shifted left by 20 is 67,108,864 bytes, or 64 MB. The load is
    // then asked for directly, because another call of refused() would delete the file.
    std::filesystem::resize_file(dir.path() / "scenes" / "Bad.json", (64u << 20) + 1);
    engine.load_scene("Bad");
    engine.frame(1.0 / 60.0);
    EXPECT_EQ(engine.active_scene()->name(), "Start");
    EXPECT_EQ(engine.log().lines().back(), fmt::format("Scene 'Bad' could not be loaded: {}/scenes/Bad.json: file larger than 64 MB", d()));
}

// Needs neither engine nor loader: read_build_list works on a content directory and fills the list
// or the error.
TEST(BuildList, ReadsTheSceneNamesInOrderAndRejectsBadLists) {
    TempDir dir;
    std::vector<std::string> scenes;
    std::string error;
    dir.write("build.json", R"({ "scenes": ["Boot", "Environment Selection", "Level1"] })");
    ASSERT_TRUE(read_build_list(dir.path(), scenes, error)) << error;
    // Order matters as much as content, and a name may contain a space.
    EXPECT_EQ(scenes, (std::vector<std::string>{"Boot", "Environment Selection", "Level1"}));

    const std::string f = dir.path().string() + "/build.json";
    // Each path points at the entry at fault: for a name listed twice that is the second one,
    // /scenes/1. "../B" is refused as a name just as the number 2 is. These messages are compared
    // as they stand, so their braces are not doubled.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"({ "scenes": [] })", f + ": /scenes: the build needs at least one scene"},
        {R"({ "scenes": ["A", "A"] })", f + ": /scenes/1: 'A' is listed twice"},
        {R"({ "scenes": ["A", "../B"] })", f + ": /scenes/1: expected a scene name"},
        {R"({ "scenes": ["A", 2] })", f + ": /scenes/1: expected a scene name"},
        {R"({ "scenes": ["A"], "extra": 1 })", f + ": /extra: unknown key 'extra'"},
        {R"(["A"])", f + ": /: expected {\"scenes\": [names]}"},
    };
    for (auto& [text, message] : bad) {
        SCOPED_TRACE(text);
        dir.write("build.json", text);
        // The list holds something before each call, so the last check can tell a list left alone
        // from one that was cleared or half filled.
        scenes = {"kept"};
        EXPECT_FALSE(read_build_list(dir.path(), scenes, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(scenes, std::vector<std::string>{"kept"});
    }
    // With the file gone the reason has no JSON path, since there is no document to point into.
    std::filesystem::remove(dir.path() / "build.json");
    EXPECT_FALSE(read_build_list(dir.path(), scenes, error));
    EXPECT_EQ(error, f + ": file not found");
}

// Reads the game's real content and no temporary files, so it fails when the build list or a scene
// file of the game goes missing or out of order.
TEST(BuildList, TheGameListsEverySceneOfTheChainWithTheAdServiceFirstAndTheSplashSecond) {
    std::vector<std::string> scenes;
    std::string error;
    ASSERT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
    // Two leading scenes, four menus and fifteen levels make 21. More are allowed. Stopping here
    // keeps the fixed indices and begin() + 2 below within the list.
    ASSERT_GE(scenes.size(), 2u + 4u + 15u);
    EXPECT_EQ(scenes[0], "AdService");
    EXPECT_EQ(scenes[1], "Splash");
    std::vector<std::string> named = {"MainMenu", "LevelSelection", "Environment Selection", "BusSelection"};
    for (int i = 1; i <= 15; ++i) named.push_back("Level" + std::to_string(i));
    for (auto& n : named) {
        // The search starts after the two leading scenes, whose places are already checked.
        EXPECT_NE(std::find(scenes.begin() + 2, scenes.end(), n), scenes.end()) << n;
        // A name on the list is not enough: the scene's file has to be there too, or its load
        // would fail only when a player gets to it.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KERB_CONTENT_DIR) / "scenes" / (n + ".json"))) << n;
    }
    // Levels in order, so "the next level" is the next position too.
    const auto first = std::find(scenes.begin(), scenes.end(), "Level1") - scenes.begin();
    // Level1 may stand anywhere after the menus. From its position, Level i must be i - 1 places
    // further on, so Level15 is 14 after Level1.
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(scenes[static_cast<std::size_t>(first + i - 1)], "Level" + std::to_string(i));
}

TEST_F(Loader, AFileEditedBetweenLoadsIsReadAgainAndABrokenEditIsRefused) {
    // Loads of unchanged files skip parsing; each edit must still show at the next load, even
    // one that keeps the file's size, and a broken edit must not fall back on the last parse.
    engine.set_build_scenes({"Start", "Edited"});
    // The edit is made to the prefab and not to the scene that uses it, so the loader has to
    // notice a change in a file it reaches only indirectly.
    auto load_label = [&](const std::string& label) {
        prefab("Sign", R"({ "name": "Sign", "components": [ { "type": "Gadget", "fields": { "label": ")" + label + R"(" } } ] })");
        engine.load_scene("Edited");
        engine.frame(1.0 / 60.0);
    };
    scene("Edited", R"({ "objects": [ { "prefab": "Sign" } ] })");
    // All the labels have four letters, so the file's size never changes and cannot give the edit
    // away. The repeated "aaaa" is a rewrite without a change, and the last one returns to content
    // that was parsed before.
    for (const char* label : {"aaaa", "aaaa", "bbbb", "aaaa"}) {
        SCOPED_TRACE(label);
        load_label(label);
        ASSERT_EQ(engine.active_scene()->name(), "Edited");
        EXPECT_EQ(gadget("Sign").label, label);
    }
    // The closing brace is missing. The label is the one from the last good version, so a loader
    // that fell back on its old parse would load the scene without any other sign.
    prefab("Sign", R"({ "name": "Sign", "components": [ { "type": "Gadget", "fields": { "label": "aaaa" } } ] )");
    // The game goes back to Start first. Otherwise Edited would still be the active scene, and a
    // refused load would look the same as a successful one.
    engine.load_scene("Start");
    engine.frame(1.0 / 60.0);
    engine.load_scene("Edited");
    engine.frame(1.0 / 60.0);
    EXPECT_EQ(engine.active_scene()->name(), "Start") << "a file broken since its last parse is refused";
}

TEST_F(Loader, AFileLongerThanOneReadArrivesWhole) {
    // The loader reads in blocks of 64 KB: a value that runs across two block boundaries must
    // come through with no byte lost, doubled or moved.
    std::string label;
    // Counting upwards gives text that does not repeat from block to block, so a lost, doubled or
    // moved block changes the result. Two blocks are 131,072 bytes, so a value of 150,000 crosses
    // at least two boundaries wherever it begins in the file.
    for (int i = 0; label.size() < 150'000; ++i) label += std::to_string(i) + ',';
    engine.set_build_scenes({"Start", "Long"});
    // The label is only digits and commas, so it can be put between the quotes without escaping.
    scene("Long", R"({ "objects": [ { "name": "Sign", "components": [ { "type": "Gadget", "fields": { "label": ")" + label + R"(" } } ] } ] })");
    engine.load_scene("Long");
    engine.frame(1.0 / 60.0);
    ASSERT_EQ(engine.active_scene()->name(), "Long");
    EXPECT_EQ(gadget("Sign").label, label);
}
