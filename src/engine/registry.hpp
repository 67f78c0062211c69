/*
 * Turns C++ members into entries that are read, written and called through a Value, with their
 * real types hidden in closures. TypeRegistry::add makes and owns a TypeInfo, links it to its base
 * and returns a TypeBuilder, which appends the entries. FieldTraits converts between Value and a
 * field's C++ type, and OpArg does so for operation arguments. A caller finds the TypeInfo by name
 * or instance, finds the entry on it or its bases, then passes the component to the closure. A
 * base has to be added before the types derived from it.
 */
#pragma once
// The type registry: behaviour and component types by name, their fields by name (scene data,
// scenario `set` and `expect field`), class-wide fields, and their operations by name
// (buttons, delayed calls, named messages).
//
//   registry.add<GameplayScript, Behaviour>("GameplayScript")
//       .field("levelTime", &GameplayScript::levelTime)
//       .op("LevelCompleted", &GameplayScript::LevelCompleted)
//       .static_instance("instance", &GameplayScript::instance);

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/value.hpp"

namespace kerb {

class Engine;

/// The declared type of a field.
struct FieldType {
    ValueKind kind = ValueKind::none;
    ValueKind element = ValueKind::none;  ///< for arrays
    /// For component references (or arrays of them): the referenced class, as registered.
    std::type_index ref_type = typeid(void);
    std::function<bool(const Component&)> accepts;  ///< does a component fit the reference

    static FieldType of(ValueKind k) {
        FieldType t;
        t.kind = k;
        return t;
    }
};

// Both closures cast the component to the registering class without a check, so pass only a
// component of that class or one derived from it. An entry found through the component's own
// TypeInfo meets this.
struct FieldInfo {
    std::string name;
    FieldType type;
    /// Returns false when the value does not fit the field's type (nothing changes then).
    std::function<bool(Component&, const Value&)> set;
    std::function<Value(const Component&)> get;
};

struct StaticFieldInfo {
    std::string name;
    std::function<Value(Engine&)> get;
    std::function<bool(Engine&, const Value&)> set;  ///< may be empty: read-only
};

// The kind in argument is there for the caller to match; call itself never reports a mismatch,
// because OpArg falls back to a default and the method still runs.
struct OpInfo {
    std::string name;
    ValueKind argument = ValueKind::none;  ///< none, integer, number, string or object
    std::function<void(Component&, const Value&)> call;
};

// The registry's maps, derived types and TypeBuilder all hold the address of an entry, so a
// registered one must stay where it is.
struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    // Not owned; null ends the lookup chain. Lookups follow it when they run, so entries added to
    // a base later are found from its derived types too.
    const TypeInfo* base = nullptr;
    bool is_behaviour = false;
    std::function<std::unique_ptr<Component>()> create;  ///< empty for abstract types
    std::function<bool(const Component&)> is_instance;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<StaticFieldInfo> static_fields;

    /// Field, operation or class-wide field by name, this type's first, then its bases'.
    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    const StaticFieldInfo* static_field(std::string_view n) const;
    // True for the type itself as well. Addresses are compared, so both types must be entries of
    // the same registry.
    bool derives_from(const TypeInfo& other) const;
};

namespace detail {

// Converts between a Value and a member of type M: to reads the member, and from either writes it
// and returns true, or returns false and leaves it as it was. Undefined here, so registering a
// member whose type has no specialisation fails to compile.
template <class M>
struct FieldTraits;

// Separate from the integers because is_integral_v<bool> is true, while a bool field has its own
// kind.
template <class M>
    requires std::is_same_v<M, bool>
struct FieldTraits<M> {
    static FieldType type() { return FieldType::of(ValueKind::boolean); }
    static Value to(const M& m) { return Value(m); }
    static bool from(const Value& v, M& m) {
        if (auto* p = v.get_if<bool>()) return m = *p, true;
        return false;
    }
};

// Integers of any width and enums travel as 32-bit ints, converted by plain casts with no range
// check, so values have to fit the member: 300 written to an 8-bit unsigned one is stored as 44
// (300 - 256).
template <class M>
    requires(std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>
struct FieldTraits<M> {
    static FieldType type() { return FieldType::of(ValueKind::integer); }
    static Value to(const M& m) { return Value(static_cast<std::int32_t>(m)); }
    static bool from(const Value& v, M& m) {
        if (auto* p = v.get_if<std::int32_t>()) return m = static_cast<M>(*p), true;
        return false;
    }
};

template <class M>
    requires std::is_floating_point_v<M>
struct FieldTraits<M> {
    static FieldType type() { return FieldType::of(ValueKind::number); }
    static Value to(const M& m) { return Value(static_cast<float>(m)); }
    static bool from(const Value& v, M& m) {
        float f;
        if (!v.to_float(f)) return false;
        m = static_cast<M>(f);
        return true;
    }
};

template <class M>
    requires std::is_same_v<M, std::string>
struct FieldTraits<M> {
    static FieldType type() { return FieldType::of(ValueKind::string); }
    static Value to(const M& m) { return Value(m); }
    static bool from(const Value& v, M& m) {
        if (auto* p = v.get_if<std::string>()) return m = *p, true;
        return false;
    }
};

template <class M, ValueKind K>
struct PlainTraits {
    static FieldType type() { return FieldType::of(K); }
    static Value to(const M& m) { return Value(m); }
    static bool from(const Value& v, M& m) {
        if (auto* p = v.get_if<M>()) return m = *p, true;
        return false;
    }
};
template <>
struct FieldTraits<Vec2> : PlainTraits<Vec2, ValueKind::vec2> {};
template <>
struct FieldTraits<Vec3> : PlainTraits<Vec3, ValueKind::vec3> {};
template <>
struct FieldTraits<Color> : PlainTraits<Color, ValueKind::color> {};
template <>
struct FieldTraits<ActionList> : PlainTraits<ActionList, ValueKind::actions> {};

template <>
struct FieldTraits<Ref<GameObject>> {
    static FieldType type() { return FieldType::of(ValueKind::object); }
    static Value to(const Ref<GameObject>& m) { return Value(m); }
    static bool from(const Value& v, Ref<GameObject>& m) {
        // None stands for no object, so it clears the reference and counts as a fit.
        if (v.is_none()) return m.reset(), true;
        if (auto* p = v.get_if<Ref<GameObject>>()) return m = *p, true;
        return false;
    }
};

template <class C>
    requires std::is_base_of_v<Component, C>
struct FieldTraits<Ref<C>> {
    static FieldType type() {
        FieldType t = FieldType::of(ValueKind::component);
        t.ref_type = typeid(C);
        // Lets code that holds only the FieldType test a component against C, with the same cast
        // that from uses.
        t.accepts = [](const Component& c) { return dynamic_cast<const C*>(&c) != nullptr; };
        return t;
    }
    static Value to(const Ref<C>& m) { return Value(Ref<Component>(m)); }
    static bool from(const Value& v, Ref<C>& m) {
        if (v.is_none()) return m.reset(), true;
        auto* p = v.get_if<Ref<Component>>();
        if (!p) return false;
        // A reference whose target is gone leaves nothing to test against C, so it clears the
        // field as none does.
        if (!p->get()) return m.reset(), true;
        auto* c = dynamic_cast<C*>(p->get());
        if (!c) return false;
        // Sharing the source's token makes the new reference go null when that target is
        // destroyed.
        m = Ref<C>(c, p->token());
        return true;
    }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static FieldType type() {
        FieldType e = FieldTraits<E>::type();
        // The element's kind and reference test are carried up, so a vector of Ref<C> has kind
        // array, element component and an accepts that tests one element against C.
        FieldType t{ValueKind::array, e.kind, e.ref_type, e.accepts};
        return t;
    }
    static Value to(const std::vector<E>& m) {
        Value::Array a;
        a.reserve(m.size());
        for (auto& x : m) a.push_back(FieldTraits<E>::to(x));
        return Value(std::move(a));
    }
    static bool from(const Value& v, std::vector<E>& m) {
        auto* p = v.get_if<Value::Array>();
        if (!p) return false;
        // Fills a separate vector first, so the field changes as a whole or not at all: given 1, 2
        // and "x" for a vector of ints, the third element fails and m keeps its old contents. An
        // empty array fits and empties the field.
        std::vector<E> out(p->size());
        for (std::size_t i = 0; i < p->size(); ++i)
            if (!FieldTraits<E>::from((*p)[i], out[i])) return false;
        m = std::move(out);
        return true;
    }
};

// Turns the Value given to an operation into the method's parameter. There is no way to refuse, so
// a string passed for an int gives 0. Undefined for other types, so op compiles only for methods
// whose parameter has a specialisation below.
template <class A>
struct OpArg;
template <>
struct OpArg<std::int32_t> {
    static constexpr ValueKind kind = ValueKind::integer;
    static std::int32_t get(const Value& v) {
        auto* p = v.get_if<std::int32_t>();
        return p ? *p : 0;
    }
};
template <>
struct OpArg<float> {
    static constexpr ValueKind kind = ValueKind::number;
    static float get(const Value& v) {
        float f = 0;
        v.to_float(f);
        return f;
    }
};
template <>
struct OpArg<std::string> {
    static constexpr ValueKind kind = ValueKind::string;
    static std::string get(const Value& v) {
        auto* p = v.get_if<std::string>();
        return p ? *p : std::string();
    }
};
template <>
struct OpArg<GameObject*> {
    static constexpr ValueKind kind = ValueKind::object;
    // The pointer is taken from the reference when the operation runs, so a delayed call whose
    // object has since been destroyed passes nullptr.
    static GameObject* get(const Value& v) {
        auto* p = v.get_if<Ref<GameObject>>();
        return p ? p->get() : nullptr;
    }
};

}  // namespace detail

/// Fluent registration of one type.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(&info) {}

    template <class M>
    TypeBuilder& field(std::string name, M T::*member) {
        using Tr = detail::FieldTraits<M>;
        // The closures capture only the member pointer and get the component with each call, so
        // one entry serves every instance. Growing the vector can move its entries, so a pointer
        // got earlier from TypeInfo::field must not be kept across this call.
        info_->fields.push_back(FieldInfo{
            std::move(name), Tr::type(),
            [member](Component& c, const Value& v) { return Tr::from(v, static_cast<T&>(c).*member); },
            [member](const Component& c) { return Tr::to(static_cast<const T&>(c).*member); }});
        return *this;
    }
    /// A field read and written through accessors (e.g. a clamped property).
    template <class M>
    TypeBuilder& property(std::string name, M (T::*getter)() const, void (T::*setter)(M)) {
        using Tr = detail::FieldTraits<std::remove_cvref_t<M>>;
        // M can be a reference here: a getter returning const X& with a setter taking const X&
        // deduces M as const X&. remove_cvref_t gives the X that the traits and the local below
        // need.
        info_->fields.push_back(FieldInfo{std::move(name), Tr::type(),
                                          [setter](Component& c, const Value& v) {
                                              // Converted into a local first, so the setter runs
                                              // only for a value that fits. A setter that clamps
                                              // still counts as success.
                                              std::remove_cvref_t<M> m{};
                                              if (!Tr::from(v, m)) return false;
                                              (static_cast<T&>(c).*setter)(m);
                                              return true;
                                          },
                                          [getter](const Component& c) { return Tr::to((static_cast<const T&>(c).*getter)()); }});
        return *this;
    }
    // For a getter that returns by value with a setter that takes a const reference; the overload
    // above needs the same type in both places.
    template <class M>
    TypeBuilder& property(std::string name, M (T::*getter)() const, void (T::*setter)(const M&)) {
        using Tr = detail::FieldTraits<M>;
        info_->fields.push_back(FieldInfo{std::move(name), Tr::type(),
                                          [setter](Component& c, const Value& v) {
                                              M m{};
                                              if (!Tr::from(v, m)) return false;
                                              (static_cast<T&>(c).*setter)(m);
                                              return true;
                                          },
                                          [getter](const Component& c) { return Tr::to((static_cast<const T&>(c).*getter)()); }});
        return *this;
    }

    /// A class-wide value: read (and optionally written) through the engine.
    TypeBuilder& static_field(std::string name, std::function<Value(Engine&)> get,
                              std::function<bool(Engine&, const Value&)> set = {}) {
        info_->static_fields.push_back(StaticFieldInfo{std::move(name), std::move(get), std::move(set)});
        return *this;
    }
    /// A class-wide value the engine keeps, reached by reference: read and written with the
    /// same kind rules as a field of that type.
    template <class M>
    TypeBuilder& static_field(std::string name, M& (*slot)(Engine&)) {
        using Tr = detail::FieldTraits<M>;
        // slot is called again at each access and its reference is not kept, so the storage may
        // differ from one engine to another.
        return static_field(
            std::move(name), [slot](Engine& e) { return Tr::to(slot(e)); },
            [slot](Engine& e, const Value& v) { return Tr::from(v, slot(e)); });
    }
    /// A class-wide value read and written through accessors.
    template <class M>
    TypeBuilder& static_field(std::string name, M (*get)(Engine&), void (*set)(Engine&, M)) {
        using Tr = detail::FieldTraits<M>;
        return static_field(
            std::move(name), [get](Engine& e) { return Tr::to(get(e)); },
            [set](Engine& e, const Value& v) {
                M m{};
                if (!Tr::from(v, m)) return false;
                set(e, m);
                return true;
            });
    }
    /// The class-wide `instance` of a type, read-only: a reference to the live instance, or
    /// nothing while there is none.
    TypeBuilder& static_instance(std::string name, T* (*get)(Engine&)) {
        // Leaving out the setter is what makes the field read-only. The instance is asked for at
        // each read and wrapped in a Ref, so a value kept after the instance dies yields null.
        return static_field(std::move(name), [get](Engine& e) {
            T* t = get(e);
            return t ? Value(Ref<Component>(ref<Component>(t))) : Value();
        });
    }

    TypeBuilder& op(std::string name, void (T::*fn)()) {
        info_->ops.push_back(OpInfo{std::move(name), ValueKind::none,
                                    [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    /// A timed sequence started by name.
    TypeBuilder& op(std::string name, Task (T::*fn)()) {
        static_assert(std::is_base_of_v<Behaviour, T>, "sequences belong to behaviours");
        info_->ops.push_back(OpInfo{std::move(name), ValueKind::none, [fn](Component& c, const Value&) {
                                        auto& b = static_cast<T&>(c);
                                        // The Task is handed to the same behaviour whose method
                                        // made it, which is why T has to derive from Behaviour.
                                        b.start_coroutine((b.*fn)());
                                    }});
        return *this;
    }
    template <class A>
    TypeBuilder& op(std::string name, void (T::*fn)(A)) {
        using Arg = detail::OpArg<std::remove_cvref_t<A>>;
        // The kind is recorded once for callers, while the argument is converted at each call.
        // Parameters of type A and const A& share one OpArg.
        info_->ops.push_back(OpInfo{std::move(name), Arg::kind,
                                    [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(Arg::get(v)); }});
        return *this;
    }

private:
    TypeInfo* info_;
};

/// Every behaviour and component type by name. Filled once at start-up, then read-only.
class TypeRegistry {
public:
    /// Registers T under `name`; `Base` (a registered type, or Component/Behaviour) gives the
    /// inherited fields and operations. Abstract types get no factory.
    template <class T, class Base = Component>
    TypeBuilder<T> add(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = typeid(T);
        // Looked up before T enters the maps: Component, added with the default Base, then gets a
        // null base rather than itself, which would make the lookups loop. A Base not added yet
        // also gives null, and its entries are then not inherited.
        info->base = find(typeid(Base));
        info->is_behaviour = std::is_base_of_v<Behaviour, T>;
        // A type without a default constructor gets no factory either, so test create before
        // calling it.
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            info->create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        if constexpr (std::is_same_v<T, Component>)
            info->is_instance = [](const Component&) { return true; };
        else
            info->is_instance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        // Moving the unique_ptr below leaves the TypeInfo at the same address, so this reference
        // stays good for the maps and the builder.
        TypeInfo& ref = *info;
        by_type_[typeid(T)] = &ref;
        // Adding a name again points it at the new entry, while the old one stays in types_, so
        // base pointers to it remain valid.
        by_name_[name] = &ref;
        types_.push_back(std::move(info));
        return TypeBuilder<T>(ref);
    }
    /// Adds to a type registered earlier (e.g. a package type extended by the game).
    template <class T>
    TypeBuilder<T> extend() {
        // at throws std::out_of_range when T has not been added, so extensions must run after the
        // registration they build on.
        return TypeBuilder<T>(*by_type_.at(typeid(T)));
    }

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    /// The most derived registered type of a component instance.
    const TypeInfo* find_for(const Component& c) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

private:
    // Owns the entries the maps below point to. Holding them by unique_ptr keeps their addresses
    // fixed as the vector grows.
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::type_index, TypeInfo*> by_type_;
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, TypeInfo*, std::less<>> by_name_;
};

}  // namespace kerb
