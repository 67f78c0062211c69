#pragma once
// Where the UI canvas sits in the window, and the 2-D placement of rotated and scaled widgets.

#include "engine/math.hpp"
#include "engine/ui.hpp"

namespace kerb {

class GameObject;

/// The UI canvas scaled uniformly to fit the window and centred in it. The engine's canvas takes
/// the window's shape (`canvas_size_for`), so it fills the window edge to edge; a canvas of
/// another shape (one the engine was not told about yet) keeps its proportions, bars aside.
struct CanvasView {
    float scale = 1.0f;     ///< window pixels per canvas unit
    Vec2 offset{0, 0};      ///< canvas origin in window pixels from the window's bottom-left corner
    Vec2 window{kCanvasWidth, kCanvasHeight};  ///< window size in pixels
    Vec2 canvas{kCanvasWidth, kCanvasHeight};  ///< canvas size in canvas units

    /// `canvas` (canvas units) in a window of the given size (pixels).
    static CanvasView fit(Vec2 canvas, float window_width, float window_height);
    /// A window point (pixels from the top-left corner, as the OS reports it) on the canvas.
    Vec2 window_to_canvas(Vec2 point) const;
    /// A canvas point in window pixels from the bottom-left corner (OpenGL's convention).
    Vec2 canvas_to_window(Vec2 point) const;
};

/// A 2-D affine map: p' = linear * p + offset.
struct Affine2 {
    glm::mat2 linear{1.0f};
    Vec2 offset{0, 0};
    Vec2 apply(Vec2 p) const { return linear * p + offset; }
    friend Affine2 operator*(const Affine2& a, const Affine2& b) { return {a.linear * b.linear, a.linear * b.offset + a.offset}; }
};

/// Maps a widget's canvas rectangle (as `UIRect::canvas_rect` gives it) to where it shows: its
/// own rotation and scale about its pivot, then those of every widget above it up to the
/// canvas. A rotation's tilt out of the canvas plane foreshortens the widget, as it would look
/// from the front.
Affine2 widget_placement(const GameObject& widget);

}  // namespace kerb
