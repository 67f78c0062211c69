/*
 * Member lookups by name walk from a type through its bases and stop at the first match, so a
 * derived type's entry hides a base's entry of the same name. Lookups in the registry go through
 * its maps and give nullptr on a miss.
 */
#include "engine/registry.hpp"

namespace kerb {

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

const StaticFieldInfo* TypeInfo::static_field(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& f : t->static_fields)
            if (f.name == n) return &f;
    return nullptr;
}

bool TypeInfo::derives_from(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

// typeid sees the object's dynamic type and the match is exact, so bases are not tried.
const TypeInfo* TypeRegistry::find_for(const Component& c) const { return find(std::type_index(typeid(c))); }

}  // namespace kerb
