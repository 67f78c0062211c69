/*
 * Turns a dynamic value into forms other code can read: its kind, a float, or short text. kind()
 * maps the variant's active alternative to an enumerator, which kind_name() words for messages.
 * to_string() visits the same variant and calls itself for array elements.
 */
#include "engine/value.hpp"

#include <fmt/format.h>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace kerb {

// With no default case, compilers can warn when a new kind lacks a name; the final return covers a
// number outside the enumeration.
const char* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::none: return "nothing";
        case ValueKind::boolean: return "bool";
        case ValueKind::integer: return "int";
        case ValueKind::number: return "float";
        case ValueKind::string: return "string";
        case ValueKind::vec2: return "vector2";
        case ValueKind::vec3: return "vector3";
        case ValueKind::color: return "colour";
        case ValueKind::object: return "object reference";
        case ValueKind::component: return "component reference";
        case ValueKind::array: return "array";
        case ValueKind::actions: return "action list";
    }
    return "?";
}

ValueKind Value::kind() const {
    // The order must match the alternatives of data: index 3 is float, so entry 3 is number. A new
    // alternative needs its entry at the same position, or later kinds are misreported.
    static constexpr ValueKind kinds[] = {ValueKind::none,  ValueKind::boolean, ValueKind::integer, ValueKind::number,
                                          ValueKind::string, ValueKind::vec2,   ValueKind::vec3,    ValueKind::color,
                                          ValueKind::object, ValueKind::component, ValueKind::array, ValueKind::actions};
    return kinds[data.index()];
}

// The comma operator assigns out first and then returns true; on false, out is left untouched.
// Large integers are rounded: 16777217 becomes 16777216.
bool Value::to_float(float& out) const {
    if (auto* f = std::get_if<float>(&data)) return out = *f, true;
    if (auto* i = std::get_if<std::int32_t>(&data)) return out = static_cast<float>(*i), true;
    return false;
}

std::string Value::to_string() const {
    struct V {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(float f) const { return fmt::format("{}", f); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(Vec2 v) const { return fmt::format("({}, {})", v.x, v.y); }
        std::string operator()(Vec3 v) const { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
        std::string operator()(Color c) const { return fmt::format("rgba({}, {}, {}, {})", c.r, c.g, c.b, c.a); }
        std::string operator()(const Ref<GameObject>& r) const { return r ? r->name() : std::string("null"); }
        std::string operator()(const Ref<Component>& r) const { return r ? r->object().name() : std::string("null"); }
        std::string operator()(const Value::Array& a) const {
            std::string s = "[";
            // Elements are joined without quotes: the integer 1, the string a and an empty value
            // give [1, a, null].
            for (std::size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + a[i].to_string();
            return s + "]";
        }
        std::string operator()(const ActionList& a) const { return fmt::format("<{} actions>", a.size()); }
    };
    return std::visit(V{}, data);
}

}  // namespace kerb
