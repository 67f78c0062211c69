// Every type the game registers (engine, physics, packages and game), walked through the
// registry itself rather than listed here: each field takes a value other than its default and
// gives it back without disturbing the type's other fields, and refuses a value of the wrong
// kind; each writable class-wide value does the same. A type is covered the day it is
// registered.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "game/install.hpp"

using namespace kerb;

namespace {

// A clip of the test's own: fields that name a clip keep only clips the audio model holds,
// and any text field takes the name as well.
constexpr const char* kClip = "registry round-trip clip";

bool same(const Value& a, const Value& b) {
    if (a.data.index() != b.data.index()) return false;
    if (auto* r = a.get_if<Ref<GameObject>>()) return r->get() == b.get_if<Ref<GameObject>>()->get();
    if (auto* r = a.get_if<Ref<Component>>()) return r->get() == b.get_if<Ref<Component>>()->get();
    if (auto* x = a.get_if<Value::Array>()) {
        auto* y = b.get_if<Value::Array>();
        if (x->size() != y->size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], (*y)[i])) return false;
        return true;
    }
    if (auto* x = a.get_if<ActionList>()) {
        auto* y = b.get_if<ActionList>();
        if (x->size() != y->size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i) {
            const Action &p = (*x)[i], &q = (*y)[i];
            if (p.target.get() != q.target.get() || p.type != q.type || p.operation != q.operation ||
                !same(p.argument, q.argument))
                return false;
        }
        return true;
    }
    if (auto* x = a.get_if<bool>()) return *x == *b.get_if<bool>();
    if (auto* x = a.get_if<std::int32_t>()) return *x == *b.get_if<std::int32_t>();
    if (auto* x = a.get_if<float>()) return *x == *b.get_if<float>();
    if (auto* x = a.get_if<std::string>()) return *x == *b.get_if<std::string>();
    if (auto* x = a.get_if<Vec2>()) return *x == *b.get_if<Vec2>();
    if (auto* x = a.get_if<Vec3>()) return *x == *b.get_if<Vec3>();
    if (auto* x = a.get_if<Color>()) return *x == *b.get_if<Color>();
    return a.is_none();
}

std::string show(const Value& v) { return std::string(kind_name(v.kind())) + " " + v.to_string(); }

/// Fields whose setter rightly moves another field of the same type: (type, field set, field moved).
const std::set<std::tuple<std::string, std::string, std::string>> kCoupled = {
    // A slider keeps its value inside [minValue, maxValue].
    {"Slider", "minValue", "value"},
};

struct RegisteredTypes : ::testing::Test {
    Engine engine;
    std::vector<GameObject*> targets;
    /// One live component of every type the registry can create, as reference targets.
    std::vector<Component*> pool;

    void SetUp() override {
        install_game(engine);
        auto clip = std::make_shared<AudioClip>();
        clip->name = kClip;
        clip->samples.assign(64, 0.0f);
        engine.audio().add_clip(clip);
        for (const char* n : {"target a", "target b"}) targets.push_back(&held("targets", n));
        for (auto& t : engine.registry().types())
            if (t->create) pool.push_back(&held("pool", t->name).add_component(*t));
    }

    // Held inactive, so no life-cycle hook runs: the walk is about data, not behaviour.
    GameObject& held(const std::string& group, const std::string& name) {
        GameObject& o = engine.create_object(group + " " + name);
        o.set_active(false);
        return o;
    }

    /// A fresh component that carries `type`'s fields: of that type, or of the first type
    /// deriving from it the registry can create (for abstract bases such as Collider).
    Component* fresh(const TypeInfo& type) {
        for (auto& t : engine.registry().types())
            if (t->create && t->derives_from(type)) return &held("host", type.name).add_component(*t);
        return nullptr;
    }

    /// Values of the field's type, other than `current`, that a field of that type should
    /// keep as they are; the first one a field keeps counts.
    std::vector<Value> candidates(const FieldType& type, const Value& current) {
        std::vector<Value> out;
        const auto num = [&] {
            float f = 0;
            current.to_float(f);
            return f;
        };
        switch (type.kind) {
            case ValueKind::boolean: out = {Value(!(current.get_if<bool>() && *current.get_if<bool>()))}; break;
            case ValueKind::integer: {
                const std::int32_t i = current.get_if<std::int32_t>() ? *current.get_if<std::int32_t>() : 0;
                out = {Value(i + 1), Value(i - 1)};
                break;
            }
            case ValueKind::number: out = {Value(num() + 0.5f), Value(num() - 0.5f), Value(num() * 0.5f)}; break;
            case ValueKind::string: out = {Value("registry round trip"), Value(kClip)}; break;
            case ValueKind::vec2: {
                const Vec2 v = current.get_if<Vec2>() ? *current.get_if<Vec2>() : Vec2(0);
                out = {Value(v + Vec2(0.25f, 0.5f)), Value(v - Vec2(0.25f, 0.5f))};
                break;
            }
            case ValueKind::vec3: {
                // Whole steps on two axes, so per-axis flags (freezeRotation) take it too.
                const Vec3 v = current.get_if<Vec3>() ? *current.get_if<Vec3>() : Vec3(0);
                out = {Value(v + Vec3(1, 0, 1)), Value(v - Vec3(1, 0, 1))};
                break;
            }
            case ValueKind::color: out = {Value(Color{0.25f, 0.5f, 0.75f, 0.5f}), Value(Color{0.75f, 0.5f, 0.25f, 1})}; break;
            case ValueKind::object: out = {Value(ref(targets[0])), Value(ref(targets[1]))}; break;
            case ValueKind::component:
                for (Component* c : pool)
                    if (type.accepts(*c)) out.push_back(Value(ref(c)));
                break;
            case ValueKind::array: {
                FieldType element = type;
                element.kind = type.element;
                std::vector<Value> items = candidates(element, Value());
                if (items.size() > 2) items.resize(2);
                out = {Value(items), Value(Value::Array(items.begin(), items.begin() + (items.empty() ? 0 : 1)))};
                break;
            }
            case ValueKind::actions:
                out = {Value(ActionList{{ref(targets[0]), "GameplayScript", "LevelCompleted", Value()}})};
                break;
            case ValueKind::none: break;
        }
        std::erase_if(out, [&](const Value& v) { return same(v, current); });
        return out;
    }

    // A value no field takes in place of one of its own kind.
    static Value wrong_kind(ValueKind kind) {
        return kind == ValueKind::string ? Value(std::int32_t(1)) : Value("not a value of this kind");
    }
};

/// Every field of `type` and its bases, by name.
std::vector<const FieldInfo*> all_fields(const TypeInfo& type) {
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t = &type; t; t = t->base)
        for (auto& f : t->fields) out.push_back(&f);
    return out;
}

}  // namespace

TEST_F(RegisteredTypes, EveryLayerIsWalkedAndEachTypeIsFoundByItsNameAndClass) {
    const TypeRegistry& r = engine.registry();
    // A registry that lost a layer would make the walks below pass on nothing.
    for (const char* name : {"Text", "Rigidbody", "VehicleController", "GameplayScript", "ParkingPositionScript"})
        EXPECT_NE(r.find(name), nullptr) << name;
    for (auto& t : r.types()) {
        EXPECT_EQ(r.find(t->name), t.get()) << t->name << " is registered twice";
        EXPECT_EQ(r.find(t->type), t.get()) << t->name << "'s class is registered under another name";
        if (!t->create) continue;
        Component& c = held("made", t->name).add_component(*t);
        EXPECT_EQ(c.type_info(), t.get()) << t->name;
        EXPECT_TRUE(t->is_instance(c)) << t->name;
    }
}

TEST_F(RegisteredTypes, EveryFieldKeepsAValueOtherThanItsDefaultAndLeavesTheOthersAlone) {
    int walked = 0;
    for (auto& type : engine.registry().types()) {
        for (const FieldInfo& f : type->fields) {
            const std::string where = type->name + "." + f.name;
            Component* host = fresh(*type);
            if (!host) {
                ADD_FAILURE() << where << ": no type the registry can create carries this field";
                continue;
            }
            const Value initial = f.get(*host);
            EXPECT_EQ(initial.kind(), f.type.kind) << where << " reads as " << show(initial);

            EXPECT_FALSE(f.set(*host, wrong_kind(f.type.kind))) << where;
            EXPECT_TRUE(same(f.get(*host), initial)) << where << " changed on a refused value";

            const std::vector<Value> tries = candidates(f.type, initial);
            ASSERT_FALSE(tries.empty()) << where << ": nothing to try for a " << kind_name(f.type.kind);
            std::string seen;
            bool kept = false;
            for (const Value& v : tries) {
                // A fresh holder for each try, so a refused or clamped try leaves no trace.
                Component* h = fresh(*type);
                std::map<const FieldInfo*, Value> before;
                for (const FieldInfo* g : all_fields(*h->type_info())) before[g] = g->get(*h);
                const bool accepted = f.set(*h, v);
                const Value back = f.get(*h);
                if (!accepted || !same(back, v)) {
                    seen += "\n  set " + show(v) + (accepted ? " -> read " + show(back) : " -> refused");
                    continue;
                }
                kept = true;
                for (auto& [g, old] : before) {
                    if (g == &f || kCoupled.contains({type->name, f.name, g->name})) continue;
                    EXPECT_TRUE(same(g->get(*h), old)) << "setting " << where << " to " << show(v) << " moved " << g->name
                                                       << " from " << show(old) << " to " << show(g->get(*h));
                }
                break;
            }
            EXPECT_TRUE(kept) << where << " (default " << show(initial) << ") kept none of the values tried:" << seen;
            ++walked;
        }
    }
    EXPECT_GT(walked, 0);
}

TEST_F(RegisteredTypes, EveryWritableClassWideValueKeepsWhatIsWritten) {
    for (auto& type : engine.registry().types()) {
        for (const StaticFieldInfo& s : type->static_fields) {
            const std::string where = type->name + "." + s.name;
            const Value initial = s.get(engine);
            if (!s.set) continue;  // read-only, such as `instance`
            EXPECT_FALSE(s.set(engine, wrong_kind(initial.kind()))) << where;
            EXPECT_TRUE(same(s.get(engine), initial)) << where << " changed on a refused value";
            FieldType type_of_value = FieldType::of(initial.kind());
            const std::vector<Value> tries = candidates(type_of_value, initial);
            ASSERT_FALSE(tries.empty()) << where;
            EXPECT_TRUE(s.set(engine, tries.front())) << where;
            EXPECT_TRUE(same(s.get(engine), tries.front())) << where << " reads " << show(s.get(engine)) << " after "
                                                            << show(tries.front());
            EXPECT_TRUE(s.set(engine, initial) && same(s.get(engine), initial)) << where << " does not go back";
        }
    }
}
