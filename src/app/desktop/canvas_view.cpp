/*
 * Converts points between window and canvas, and builds the transform that shows a widget rotated
 * and scaled.
 */
#include "app/desktop/canvas_view.hpp"

#include <algorithm>

#include "engine/object.hpp"

namespace kerb {

// Sizes are raised to at least 1, so the scale is never a division by zero. A 100x100 canvas in a
// 1000x500 window gets scale 5 and offset (250, 0).
CanvasView CanvasView::fit(Vec2 canvas, float window_width, float window_height) {
    CanvasView v;
    v.window = {std::max(window_width, 1.0f), std::max(window_height, 1.0f)};
    v.canvas = {std::max(canvas.x, 1.0f), std::max(canvas.y, 1.0f)};
    v.scale = std::min(v.window.x / v.canvas.x, v.window.y / v.canvas.y);
    v.offset = {(v.window.x - v.canvas.x * v.scale) * 0.5f, (v.window.y - v.canvas.y * v.scale) * 0.5f};
    return v;
}

Vec2 CanvasView::window_to_canvas(Vec2 point) const {
    // Flips y: in that window, point (250, 0) at the top is canvas (0, 100).
    return {(point.x - offset.x) / scale, (window.y - point.y - offset.y) / scale};
}

Vec2 CanvasView::canvas_to_window(Vec2 point) const { return point * scale + offset; }

namespace {
Affine2 own_placement(const GameObject& o, const UIRect& rect) {
    const Transform& t = o.transform();
    const Quat q = t.local_rotation();
    const Vec3 s = t.local_scale();
    if (q == Quat(1, 0, 0, 0) && s.x == 1.0f && s.y == 1.0f) return {};
    // Only x and y of the turned axes are kept, so a 60 degree turn about y halves the width.
    const Vec3 x = q * Vec3(s.x, 0, 0);
    const Vec3 y = q * Vec3(0, s.y, 0);
    const Rect r = rect.canvas_rect();
    const Vec2 pivot{r.x + r.width * rect.pivot.x, r.y + r.height * rect.pivot.y};
    Affine2 a;
    a.linear = glm::mat2(Vec2(x.x, x.y), Vec2(y.x, y.y));
    // This offset keeps the pivot where it was.
    a.offset = pivot - a.linear * pivot;
    return a;
}
}  // namespace

Affine2 widget_placement(const GameObject& widget) {
    Affine2 result;
    for (const GameObject* o = &widget; o; o = o->parent()) {
        if (o->get_component<Canvas>()) break;
        // The parent multiplies on the left, so the child's own placement applies first.
        if (const UIRect* rect = o->get_component<UIRect>()) result = own_placement(*o, *rect) * result;
    }
    return result;
}

}  // namespace kerb
