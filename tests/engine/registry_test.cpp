// The type registry: fields, class-wide fields and operations by name, as scene data,
// scenarios, buttons and delayed calls use them.
#include <gtest/gtest.h>

#include "probe.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {
// The fields and the operation here are registered under Base alone, so a test that reaches them
// through Derived depends on the lookup climbing to the parent type.
class Base : public Behaviour {
public:
    float levelTime = 60.0f;
    std::vector<Ref<GameObject>> GameButtons;
    int calls = 0;
    void Count() { ++calls; }
};
class Derived : public Base {
public:
    // Class-wide state sits in a struct that the engine hands out through statics<>(), not in a
    // C++ static, so two engines in one process each have their own counter.
    struct Statics {
        int counter = 0;
    };
    std::string url;
    int level = 0;
    float speed = 0;
    bool flag = false;
    Ref<Text> label;
    Ref<GameObject> picked;
    Vec3 where{0, 0, 0};
    void SetLevel(int v) { level = v; }
    void SetSpeed(float v) { speed = v; }
    void Open(const std::string& u) { url = u; }
    void Pick(GameObject* o) { picked = ref(o); }
};

// gtest builds a new fixture for each test, so registrations, objects and log lines never carry
// over from one test to the next.
struct Registry : ::testing::Test {
    Engine engine;
    Derived* d = nullptr;
    const TypeInfo* type = nullptr;
    void SetUp() override {
        auto& r = engine.registry();
        // Base goes in before Derived, which names it as its parent.
        r.add<Base, Behaviour>("Base").field("levelTime", &Base::levelTime).field("GameButtons", &Base::GameButtons).op("Count", &Base::Count);
        // speed and picked are left out as fields on purpose of the tests below: they can be
        // changed by name only through SetSpeed and Pick.
        r.add<Derived, Base>("Derived")
            .field("url", &Derived::url)
            .field("level", &Derived::level)
            .field("flag", &Derived::flag)
            .field("label", &Derived::label)
            .field("where", &Derived::where)
            .op("SetLevel", &Derived::SetLevel)
            .op("SetSpeed", &Derived::SetSpeed)
            .op("Open", &Derived::Open)
            .op("Pick", &Derived::Pick)
            .static_field(
                "counter", [](Engine& e) { return Value(e.statics<Derived::Statics>().counter); },
                [](Engine& e, const Value& v) {
                    // get_if gives null for a value of another kind; returning false then reports
                    // the refusal and leaves the counter as it was.
                    auto* i = v.get_if<std::int32_t>();
                    if (!i) return false;
                    e.statics<Derived::Statics>().counter = *i;
                    return true;
                });
        d = &engine.create_object("d").add_component<Derived>();
        type = r.find("Derived");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use type
        // without checking it.
        ASSERT_NE(type, nullptr);
    }
};
}  // namespace

TEST_F(Registry, FieldsByNameIncludingInheritedOnes) {
    EXPECT_EQ(d->type_info(), type);
    const FieldInfo* f = type->field("levelTime");
    ASSERT_NE(f, nullptr) << "inherited from Base";
    EXPECT_EQ(f->type.kind, ValueKind::number);
    EXPECT_TRUE(f->set(*d, Value(12)));  // an int literal fits a float field
    EXPECT_FLOAT_EQ(d->levelTime, 12.0f);
    EXPECT_TRUE(type->field("where")->set(*d, Value(Vec3(1, 2, 3))));
    EXPECT_EQ(d->where, Vec3(1, 2, 3));
    EXPECT_EQ(type->field("nope"), nullptr);
}

struct WrongKind {
    const char* field;
    Value value;
};

TEST_F(Registry, AValueOfTheWrongKindChangesNothing) {
    // Conversion goes one way: an int fits a float field, but 1.5 does not fit an int, 1 is not a
    // bool and true is not a number. A label takes a Text component, so a reference to a whole
    // object is refused, and a list field refuses a single value.
    const WrongKind cases[] = {{"level", Value(1.5f)},       {"level", Value("3")},        {"flag", Value(1)},
                               {"url", Value(3)},            {"label", Value(ref(&d->object()))},
                               {"GameButtons", Value(2)},    {"levelTime", Value(true)}};
    for (const auto& c : cases) {
        const FieldInfo* f = type->field(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        // The value is read afresh for each case, so the comparison shows what this one set did,
        // whatever the cases before it left behind.
        const Value before = f->get(*d);
        EXPECT_FALSE(f->set(*d, c.value)) << c.field << " <- " << c.value.to_string();
        EXPECT_EQ(f->get(*d).to_string(), before.to_string()) << c.field;
    }
}

TEST_F(Registry, ReferencesKeepTheirTargetsTypeAndGoNullWhenDestroyed) {
    GameObject& label_obj = engine.create_object("label");
    Text& text = label_obj.add_component<Text>();
    const FieldInfo* f = type->field("label");
    EXPECT_EQ(f->type.kind, ValueKind::component);
    EXPECT_TRUE(f->type.accepts(text));
    EXPECT_FALSE(f->type.accepts(*d));
    // The value carries the general Ref<Component>, and the setter has to narrow it to the field's
    // own Ref<Text>.
    ASSERT_TRUE(f->set(*d, Value(Ref<Component>(ref<Component>(&text)))));
    EXPECT_EQ(d->label.get(), &text);
    Value::Array buttons{Value(ref(&label_obj)), Value(ref(&d->object()))};
    ASSERT_TRUE(type->field("GameButtons")->set(*d, Value(buttons)));
    EXPECT_EQ(d->GameButtons.size(), 2u);
    engine.destroy(label_obj);
    // A frame runs between the destroy and the checks, so an object that is removed only during a
    // frame is gone by then.
    engine.frame(1.0 / 60);
    EXPECT_EQ(d->label.get(), nullptr);
    // A destroyed entry turns null in its place: the list is not closed up, and entry 1 still
    // names the same object.
    EXPECT_EQ(d->GameButtons[0].get(), nullptr);
    EXPECT_EQ(d->GameButtons[1].get(), &d->object());
}

TEST_F(Registry, OperationsTakeTheirArguments) {
    EXPECT_TRUE(engine.call(*d, "SetLevel", Value(7)));
    EXPECT_TRUE(engine.call(*d, "SetSpeed", Value(2)));  // int given to a float operation
    EXPECT_TRUE(engine.call(*d, "Open", Value("https://example.org/?a=1&b=2")));
    EXPECT_TRUE(engine.call(*d, "Pick", Value(ref(&d->object()))));
    EXPECT_TRUE(engine.call(*d, "Count"));
    EXPECT_EQ(d->level, 7);
    EXPECT_FLOAT_EQ(d->speed, 2.0f);
    EXPECT_EQ(d->url, "https://example.org/?a=1&b=2");
    EXPECT_EQ(d->picked.get(), &d->object());
    EXPECT_EQ(d->calls, 1);
    EXPECT_EQ(type->op("SetLevel")->argument, ValueKind::integer);
    EXPECT_EQ(type->op("Open")->argument, ValueKind::string);
    // An unknown name is not fatal: the call returns false and the log names both the operation
    // and the type.
    EXPECT_FALSE(engine.call(*d, "Missing"));
    EXPECT_TRUE(engine.log().contains("No operation Missing on Derived"));
}

TEST_F(Registry, ClassWideFieldsLiveInTheEngine) {
    const StaticFieldInfo* f = type->static_field("counter");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->set(engine, Value(5)));
    EXPECT_EQ(f->get(engine).to_string(), "5");
    Engine other;
    EXPECT_EQ(other.statics<Derived::Statics>().counter, 0) << "a fresh engine starts clean";
}

TEST_F(Registry, ActionListsAndNamedMessages) {
    GameObject& target = engine.create_object("target");
    auto& t = target.add_component<Derived>();
    target.set_active(false);  // actions reach hidden targets too, as buttons do
    // The second action asks for "Base" although the component is a Derived, so a type name also
    // matches components derived from it. The empty braces mean no argument.
    ActionList actions{{ref(&target), "Derived", "SetLevel", Value(4)}, {ref(&target), "Base", "Count", {}}};
    engine.run_actions(actions);
    EXPECT_EQ(t.level, 4);
    EXPECT_EQ(t.calls, 1);
    // A message names no component type, only the object and the operation.
    engine.send_message(d->object(), "SetLevel", Value(9));
    EXPECT_EQ(d->level, 9);
    // The target carries no Text, so the action finds nothing to call and says so in the log.
    engine.run_actions({{ref(&target), "Text", "SetLevel", Value(1)}});
    EXPECT_TRUE(engine.log().contains("Action target target has no Text"));
}

TEST_F(Registry, FactoryCreatesRegisteredTypes) {
    // The fixture never registers Text, so finding it shows that a new engine brings its own types
    // along.
    const TypeInfo* text = engine.registry().find("Text");
    ASSERT_NE(text, nullptr);
    // The type is chosen at run time through its TypeInfo, as a loader must do it; the cast below
    // checks that a real Text came out.
    Component& c = engine.create_object("t").add_component(*text);
    EXPECT_NE(dynamic_cast<Text*>(&c), nullptr);
    EXPECT_EQ(c.type_info(), text);
}
