#pragma once
// Dynamic values: what scene data, scenarios, buttons and delayed calls hand to the fields
// and operations of components through the type registry.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;
class Component;

/// One call of a button or event action list: an operation of a behaviour type on a target.
struct Action;
using ActionList = std::vector<Action>;

enum class ValueKind { none, boolean, integer, number, string, vec2, vec3, color, object, component, array, actions };

/// Name of a kind, for error messages ("int", "float", "object reference", ...).
const char* kind_name(ValueKind kind);

struct Value {
    using Array = std::vector<Value>;
    std::variant<std::monostate, bool, std::int32_t, float, std::string, Vec2, Vec3, Color, Ref<GameObject>,
                 Ref<Component>, Array, ActionList>
        data;

    // The constructors are defined below, once Action is complete: building the variant
    // instantiates the destructor of every alternative, and clang does that on the spot.
    Value();
    Value(bool b);
    Value(std::int32_t i);
    Value(float f);
    Value(double f);
    Value(const char* s);
    Value(std::string s);
    Value(Vec2 v);
    Value(Vec3 v);
    Value(Color c);
    Value(Ref<GameObject> r);
    Value(Ref<Component> r);
    Value(Array a);
    Value(ActionList a);

    ValueKind kind() const;
    bool is_none() const { return std::holds_alternative<std::monostate>(data); }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&data);
    }
    /// Number as float (ints convert); nullopt-like 0 with ok=false otherwise.
    bool to_float(float& out) const;
    /// Short text form for messages and dumps.
    std::string to_string() const;
};

/// One call of an action list.
struct Action {
    Ref<GameObject> target;
    std::string type;       ///< registered behaviour or component type name
    std::string operation;  ///< operation name
    Value argument;         ///< none, int, float, string or object
};

inline Value::Value() = default;
inline Value::Value(bool b) : data(b) {}
inline Value::Value(std::int32_t i) : data(i) {}
inline Value::Value(float f) : data(f) {}
inline Value::Value(double f) : data(static_cast<float>(f)) {}
inline Value::Value(const char* s) : data(std::string(s)) {}
inline Value::Value(std::string s) : data(std::move(s)) {}
inline Value::Value(Vec2 v) : data(v) {}
inline Value::Value(Vec3 v) : data(v) {}
inline Value::Value(Color c) : data(c) {}
inline Value::Value(Ref<GameObject> r) : data(std::move(r)) {}
inline Value::Value(Ref<Component> r) : data(std::move(r)) {}
inline Value::Value(Array a) : data(std::move(a)) {}
inline Value::Value(ActionList a) : data(std::move(a)) {}

}  // namespace kerb
