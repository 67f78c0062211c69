#pragma once
// The automatic 3-D render scale: under software OpenGL every pixel is shaded by the
// processor, so a window that cannot keep up draws its 3-D view at fewer pixels (stretched
// to the window, the UI still sharp over it) rather than dropping frames.

#include <string_view>

namespace kerb {

/// Chooses the render scale from the times of the frames as they are played: frames over
/// budget for a while lower it a step, frames well under budget raise it back, never above
/// the ceiling (the player's own choice) nor below the floor.
class RenderScaleGovernor {
public:
    struct Settings {
        double budget = 1.0 / 60.0;  ///< seconds one frame may take (default 1/60)
        double lower_above = 1.15;   ///< share of the budget above which the scale drops (default 1.15)
        double raise_below = 0.7;    ///< share of the budget below which it rises (default 0.7)
        int window = 30;             ///< frames averaged for each decision (default 30)
        float step = 0.125f;         ///< change of scale per decision (default 0.125)
        float floor = 0.5f;          ///< lowest scale (default 0.5)
    };

    /// Starts at `ceiling` (clamped to the floor..1).
    explicit RenderScaleGovernor(float ceiling);
    RenderScaleGovernor(float ceiling, Settings settings);

    /// One played frame of `seconds` of wall clock; returns the scale to draw the next at.
    /// Frames longer than a third of a second (a load, the window dragged) are left out.
    float observe(double seconds);
    float scale() const { return scale_; }

private:
    Settings settings_;
    float ceiling_;
    float scale_;
    double sum_ = 0;
    int frames_ = 0;
};

/// True for the OpenGL renderers that rasterise on the processor (Mesa's llvmpipe, softpipe
/// and swr, Microsoft's and Apple's software renderers), by the name GL_RENDERER gives.
bool software_renderer(std::string_view gl_renderer);

}  // namespace kerb
