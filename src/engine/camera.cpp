#include "engine/camera.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace kerb {

Mat4 Camera::projection(float aspect) const {
    // Our axes are left-handed (+z forward), so the left-handed projection keeps forward
    // points in front of the viewer. Degenerate values are kept out rather than producing NaNs.
    const float fov = std::clamp(field_of_view, 1e-3f, 179.0f);
    const float near = std::max(near_clip, 1e-4f);
    const float far = std::max(far_clip, near * 1.001f);
    return glm::perspectiveLH_NO(glm::radians(fov), std::max(aspect, 1e-4f), near, far);
}

Mat4 Camera::view() const {
    const Transform& t = transform();
    const Mat4 world = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(world);
}

Camera* active_camera(Engine& engine) {
    Camera* best = nullptr;
    engine.visit_objects(false, [&](GameObject& o) {
        for (Camera* c : o.get_components<Camera>())
            if (c->enabled() && (!best || c->depth > best->depth)) best = c;
        return true;
    });
    return best;
}

Camera* main_camera(Engine& engine) {
    Camera* found = nullptr;
    engine.visit_objects(false, [&](GameObject& o) {
        if (!o.compare_tag("MainCamera")) return true;
        for (Camera* c : o.get_components<Camera>())
            if (c->enabled()) {
                found = c;
                break;
            }
        return found == nullptr;
    });
    return found;
}

}  // namespace kerb
