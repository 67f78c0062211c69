#pragma once
// Animation parameters of an animated figure.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/component.hpp"

namespace kerb {

/// The animation controller of a figure: named bool, int and float parameters that the
/// figure's animations follow, and a playback speed. Any name may be set; a parameter read
/// before it was set reads false, 0 or 0.0. A parameter keeps the kind it was last set with:
/// reading it as another kind gives that kind's default.
class Animator : public Component {
public:
    /// Playback speed multiplier (default 1; 0 holds the pose). Never negative.
    float speed() const { return speed_; }
    void set_speed(float s) { speed_ = s > 0 ? s : 0; }

    void set_bool(std::string_view name, bool value) { params_[std::string(name)] = value; }
    bool get_bool(std::string_view name) const { return read<bool>(name); }
    void set_int(std::string_view name, std::int32_t value) { params_[std::string(name)] = value; }
    std::int32_t get_int(std::string_view name) const { return read<std::int32_t>(name); }
    void set_float(std::string_view name, float value) { params_[std::string(name)] = value; }
    float get_float(std::string_view name) const { return read<float>(name); }
    /// True when the parameter was ever set.
    bool has_parameter(std::string_view name) const { return params_.find(name) != params_.end(); }

private:
    using Param = std::variant<bool, std::int32_t, float>;
    template <class T>
    T read(std::string_view name) const {
        auto it = params_.find(name);
        if (it == params_.end()) return T{};
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : T{};
    }
    float speed_ = 1.0f;
    std::map<std::string, Param, std::less<>> params_;
};

}  // namespace kerb
