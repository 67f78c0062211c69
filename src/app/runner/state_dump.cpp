/*
 * Turns live engine state into ordered JSON values, built in memory and returned to the caller.
 * Scenes walk their root objects, objects recurse into their children, and each component's
 * registered fields pass through one converter for the engine's variant value type. Floats from
 * vectors, fields and preferences all go through the same rounding helper, so a number reads the
 * same wherever it appears. Keys keep the order in which they are inserted, so moving an
 * assignment changes the dump's text.
 */
#include "app/runner/state_dump.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "app/runner/object_path.hpp"
#include "engine/engine.hpp"

namespace kerb {

namespace {

// The shortest text that reads back as the same float, so 0.1f dumps as 0.1.
// -0 dumps as 0: rotations read back from quaternions often carry the sign.
DumpJson number(float f) { return DumpJson(f == 0.0f ? 0.0 : std::strtod(fmt::format("{}", f).c_str(), nullptr)); }

DumpJson vec(std::initializer_list<float> xs) {
    DumpJson a = DumpJson::array();
    for (float x : xs) a.push_back(number(x));
    return a;
}

}  // namespace

// Picks the conversion by the variant's held type. Arrays and action arguments call back into this
// function, so nested values convert to any depth.
DumpJson value_json(const Value& value) {
    struct V {
        DumpJson operator()(std::monostate) const { return nullptr; }
        DumpJson operator()(bool b) const { return b; }
        DumpJson operator()(std::int32_t i) const { return i; }
        DumpJson operator()(float f) const { return number(f); }
        DumpJson operator()(const std::string& s) const { return s; }
        DumpJson operator()(Vec2 v) const { return vec({v.x, v.y}); }
        DumpJson operator()(Vec3 v) const { return vec({v.x, v.y, v.z}); }
        DumpJson operator()(Color c) const { return vec({c.r, c.g, c.b, c.a}); }
        // A reference becomes a path and not the object's contents, so two objects that refer to
        // each other cannot recurse forever.
        DumpJson operator()(const Ref<GameObject>& r) const { return r ? DumpJson(path_of(*r)) : DumpJson(nullptr); }
        DumpJson operator()(const Ref<Component>& r) const {
            if (!r) return nullptr;
            const TypeInfo* t = r->type_info();
            return DumpJson{{"object", path_of(r->object())}, {"component", t ? t->name : std::string("?")}};
        }
        DumpJson operator()(const Value::Array& a) const {
            DumpJson out = DumpJson::array();
            for (auto& x : a) out.push_back(value_json(x));
            return out;
        }
        DumpJson operator()(const ActionList& list) const {
            DumpJson out = DumpJson::array();
            for (auto& a : list) {
                DumpJson j{{"target", a.target ? DumpJson(path_of(*a.target)) : DumpJson(nullptr)}, {"type", a.type}, {"op", a.operation}};
                // The key is left out when the action has no argument, rather than written as
                // null.
                if (!a.argument.is_none()) j["arg"] = value_json(a.argument);
                out.push_back(std::move(j));
            }
            return out;
        }
    };
    return std::visit(V{}, value.data);
}

DumpJson object_json(const GameObject& o) {
    DumpJson j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["active"] = o.active_self();
    j["activeInHierarchy"] = o.active_in_hierarchy();
    const Transform& t = o.transform();
    const Vec3 p = t.local_position(), r = t.local_euler_angles(), s = t.local_scale();
    j["position"] = vec({p.x, p.y, p.z});
    j["rotation"] = vec({r.x, r.y, r.z});
    j["scale"] = vec({s.x, s.y, s.z});
    DumpJson comps = DumpJson::array();
    for (auto& c : o.components()) {
        // A component already marked destroyed can still be in the list; it is left out of the
        // dump.
        if (c->destroyed()) continue;
        DumpJson cj;
        const TypeInfo* type = c->type_info();
        cj["type"] = type ? type->name : std::string("?");
        cj["enabled"] = c->enabled();
        // Starts as an empty object so that a component without type info or fields dumps {} and
        // not null.
        DumpJson fields = DumpJson::object();
        // Base types' fields first, as a reader expects the inherited ones to come first.
        std::vector<const TypeInfo*> chain;
        // Inserting at the front reverses the walk from derived to base: for B derived from A the
        // chain ends as A, B.
        for (const TypeInfo* ti = type; ti; ti = ti->base) chain.insert(chain.begin(), ti);
        for (const TypeInfo* ti : chain)
            for (auto& f : ti->fields)
                if (f.name != "enabled" && !fields.contains(f.name)) fields[f.name] = value_json(f.get(*c));
        // "enabled" was written above and is skipped among the fields; when two types in the chain
        // register the same name, the base type's entry stays.
        cj["fields"] = std::move(fields);
        comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    DumpJson children = DumpJson::array();
    for (auto& ch : o.children()) children.push_back(object_json(*ch));
    j["children"] = std::move(children);
    return j;
}

DumpJson scene_json(Engine& engine) {
    DumpJson j;
    Scene* active = engine.active_scene();
    j["scene"] = active ? active->name() : std::string();
    DumpJson roots = DumpJson::array();
    // With no active scene, the name is an empty string and the object list an empty array, while
    // the kept objects are still dumped.
    if (active)
        for (auto& r : active->roots()) roots.push_back(object_json(*r));
    j["objects"] = std::move(roots);
    DumpJson kept = DumpJson::array();
    for (auto& r : engine.kept_scene().roots()) kept.push_back(object_json(*r));
    j["kept"] = std::move(kept);
    return j;
}

// An entry that is neither int nor float must hold a string, or std::get throws. An int 2 dumps as
// 2 and a float 2 as 2.0, so the stored type stays visible.
DumpJson prefs_json(const Prefs& prefs) {
    DumpJson entries = DumpJson::object();
    for (auto& [key, v] : prefs.entries()) {
        if (auto* i = std::get_if<std::int32_t>(&v))
            entries[key] = *i;
        else if (auto* f = std::get_if<float>(&v))
            entries[key] = number(*f);
        else
            entries[key] = std::get<std::string>(v);
    }
    return DumpJson{{"prefs", std::move(entries)}};
}

DumpJson log_json(const Log& log) { return DumpJson{{"log", log.lines()}}; }

}  // namespace kerb
