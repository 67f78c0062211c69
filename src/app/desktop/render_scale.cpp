/*
 * Picks a render scale from averaged frame times and recognises software OpenGL renderers by name.
 * observe() gathers a window of frames, makes one decision, then starts a fresh sum, so each step
 * is judged on frames played after the last decision.
 */
#include "app/desktop/render_scale.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kerb {

RenderScaleGovernor::RenderScaleGovernor(float ceiling) : RenderScaleGovernor(ceiling, Settings{}) {}

RenderScaleGovernor::RenderScaleGovernor(float ceiling, Settings settings)
    : settings_(settings), ceiling_(std::clamp(ceiling, settings.floor, 1.0f)), scale_(ceiling_) {}

float RenderScaleGovernor::observe(double seconds) {
    // The negated comparison also rejects NaN, which would spoil the sum.
    if (!(seconds >= 0.0) || seconds > 1.0 / 3.0) return scale_;
    sum_ += seconds;
    if (++frames_ < std::max(settings_.window, 1)) return scale_;
    const double mean = sum_ / frames_;
    sum_ = 0;
    frames_ = 0;
    // With the defaults, a mean above about 19.2 ms lowers the scale and one below about 11.7 ms
    // raises it; in between it holds.
    if (mean > settings_.budget * settings_.lower_above)
        scale_ = std::max(settings_.floor, scale_ - settings_.step);
    else if (mean < settings_.budget * settings_.raise_below)
        scale_ = std::min(ceiling_, scale_ + settings_.step);
    return scale_;
}

bool software_renderer(std::string_view gl_renderer) {
    std::string name(gl_renderer);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "swr", "software", "gdi generic"};
    return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

}  // namespace kerb
