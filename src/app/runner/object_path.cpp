/*
 * Turns a written path into a live object by consuming a string view from the left. The first
 * character picks how the starting object is found, and a loop then applies child, index and field
 * steps until the view is empty. The small readers remove what they have read, so the next step
 * begins at the front of the same view. Failures give null and a reason in the caller's string.
 * The reverse direction walks the parents up to a root.
 */
#include "app/runner/object_path.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace kerb {

namespace {

// Consumes "[N]" from the front of s: "[12].target" sets index to 12 and leaves ".target". On
// failure s and index stay as they were.
bool read_index(std::string_view& s, std::size_t& index, std::string& problem) {
    // s starts with '['
    const auto close = s.find(']');
    const std::string_view digits = close == std::string_view::npos ? std::string_view() : s.substr(1, close - 1);
    // At most nine digits, so the largest value is 999999999 and stoul cannot overflow. A missing
    // ']' arrives here as empty digits, and a sign or a space between the brackets is refused as
    // well.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        problem = fmt::format("'{}' is not an index [N]", close == std::string_view::npos ? s : s.substr(0, close + 1));
        return false;
    }
    index = std::stoul(std::string(digits));
    s.remove_prefix(close + 1);
    return true;
}

// The name ends at the first '/', '[' or '.', or with the text: "HUD[2]" gives "HUD" and leaves
// "[2]". The result may be empty, and it is up to the caller what that means.
std::string_view read_name(std::string_view& s) {
    const auto end = s.find_first_of("/[.");
    const std::string_view name = s.substr(0, end);
    // Uses name.size() because end is npos when no delimiter follows.
    s.remove_prefix(name.size());
    return name;
}

// Follows a reference field of o, taking a "[K]" off rest when the field is an array. The first
// live component whose type has the field settles the result: a null reference or a bad index
// there ends the search, and later components are not tried.
GameObject* follow_field(GameObject& o, std::string_view field, std::string_view& rest, std::string& problem) {
    for (auto& c : o.components()) {
        if (c->destroyed()) continue;
        const TypeInfo* type = c->type_info();
        const FieldInfo* info = type ? type->field(field) : nullptr;
        if (!info) continue;
        Value v = info->get(*c);
        const std::string owner = fmt::format("{}.{} of '{}'", type->name, field, o.name());
        if (info->type.kind == ValueKind::array) {
            if (rest.empty() || rest.front() != '[') {
                problem = fmt::format("{} is an array: write .{}[K]", owner, field);
                return nullptr;
            }
            std::size_t k = 0;
            if (!read_index(rest, k, problem)) return nullptr;
            const auto& items = *v.get_if<Value::Array>();
            if (k >= items.size()) {
                problem = fmt::format("{} has {} elements, no [{}]", owner, items.size(), k);
                return nullptr;
            }
            Value element = items[k];  // copied first: `items` lives inside `v`
            v = std::move(element);
        } else if (info->type.kind != ValueKind::object && info->type.kind != ValueKind::component) {
            problem = fmt::format("{} is not a reference (its kind is {})", owner, kind_name(info->type.kind));
            return nullptr;
        }
        GameObject* target = nullptr;
        if (auto* r = v.get_if<Ref<GameObject>>()) target = r->get();
        // A component reference leads to the object that carries the component, so further steps
        // can go on from it.
        if (auto* r = v.get_if<Ref<Component>>(); r && r->get()) target = &r->get()->object();
        if (!target) problem = fmt::format("{} is null", owner);
        return target;
    }
    problem = fmt::format("no component of '{}' has a field '{}'", o.name(), field);
    return nullptr;
}

}  // namespace

GameObject* resolve_object_path(Engine& engine, std::string_view path, std::string& problem) {
    std::string_view s = path;
    GameObject* cur = nullptr;
    if (s.empty()) {
        problem = "the path is empty";
        return nullptr;
    }
    if (s.front() == '/') {
        s.remove_prefix(1);
        const std::string_view name = read_name(s);
        if (name.empty()) {
            problem = "a root name must follow '/'";
            return nullptr;
        }
        // The active scene may be null and comes first; the cur test keeps a kept root of the same
        // name from replacing a match.
        for (Scene* scene : {engine.active_scene(), &engine.kept_scene()}) {
            if (!scene || cur) continue;
            for (auto& r : scene->roots())
                if (r->name() == name) {
                    cur = r.get();
                    break;
                }
        }
        if (!cur) {
            problem = fmt::format("no root object '{}'", name);
            return nullptr;
        }
    } else if (s.front() == '@') {
        s.remove_prefix(1);
        const std::string_view type_name = read_name(s);
        const TypeInfo* type = engine.registry().find(type_name);
        if (!type) {
            problem = fmt::format("unknown type '{}'", type_name);
            return nullptr;
        }
        std::size_t n = 0;
        if (!s.empty() && s.front() == '[' && !read_index(s, n, problem)) return nullptr;
        std::size_t seen = 0;
        engine.visit_objects(true, [&](GameObject& o) {
            // seen counts the carriers met so far: with n = 2 the third one is taken. When the
            // walk runs out, seen is the total that the message below reports.
            if (o.get_component(*type) && seen++ == n) cur = &o;
            return cur == nullptr;
        });
        if (!cur) {
            problem = seen == 0 ? fmt::format("no object carries a {}", type_name)
                                : fmt::format("{} objects carry a {}, no [{}]", seen, type_name, n);
            return nullptr;
        }
    } else {
        const std::string_view name = read_name(s);
        if (name.empty()) {
            problem = fmt::format("'{}' does not start with /NAME, NAME or @TYPE", path);
            return nullptr;
        }
        engine.visit_objects(true, [&](GameObject& o) {
            if (o.name() == name) cur = &o;
            return cur == nullptr;
        });
        if (!cur) {
            problem = fmt::format("no object named '{}'", name);
            return nullptr;
        }
    }
    // Each step either moves cur to another object or returns, so cur is not null at the top of
    // the loop.
    while (!s.empty()) {
        const char c = s.front();
        if (c == '/') {
            s.remove_prefix(1);
            const std::string_view name = read_name(s);
            if (name.empty()) {
                problem = "a child name must follow '/'";
                return nullptr;
            }
            GameObject* child = nullptr;
            for (auto& ch : cur->children())
                if (ch->name() == name) {
                    child = ch.get();
                    break;
                }
            if (!child) {
                problem = fmt::format("'{}' has no child '{}'", cur->name(), name);
                return nullptr;
            }
            cur = child;
        } else if (c == '[') {
            std::size_t i = 0;
            if (!read_index(s, i, problem)) return nullptr;
            if (i >= cur->child_count()) {
                problem = fmt::format("'{}' has {} children, no [{}]", cur->name(), cur->child_count(), i);
                return nullptr;
            }
            cur = cur->child(i);
        } else {  // '.'
            s.remove_prefix(1);
            const std::string_view field = read_name(s);
            if (field.empty()) {
                problem = "a field name must follow '.'";
                return nullptr;
            }
            cur = follow_field(*cur, field, s, problem);
            if (!cur) return nullptr;
        }
    }
    return cur;
}

// Works from the object upwards, putting each parent in front: "/Timer", then "/HUD/Timer", then
// "/Canvas/HUD/Timer".
std::string path_of(const GameObject& object) {
    std::string path;
    for (const GameObject* o = &object; o; o = o->parent()) path = "/" + o->name() + path;
    return path;
}

}  // namespace kerb
