#include "packages/waypoints/path_mover.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "engine/engine.hpp"
#include "packages/waypoints/waypoint_path.hpp"

namespace kerb {

namespace {
// Below this a segment has no length and gives no heading.
constexpr float kTinyDistance = 1e-5f;
}  // namespace

bool PathMover::loops() const {
    if (loop) return true;
    const GameObject* p = path.get();
    const WaypointPath* marker = p ? p->get_component<WaypointPath>() : nullptr;
    return marker && marker->loop;
}

bool PathMover::read_points() {
    if (GameObject* p = path.get())
        waypoint_positions(*p, points_);
    else
        points_.clear();
    if (!points_.empty()) {
        reported_empty_ = false;
        return true;
    }
    // Said once per run rather than every frame: a mover with nowhere to go just stands.
    if (!reported_empty_) {
        engine().log().write(fmt::format("PathMover on '{}' has no path points", object().name()));
        reported_empty_ = true;
    }
    return false;
}

void PathMover::on_enable() {
    if (!running_) begin_run();
}

void PathMover::restart() { begin_run(); }

void PathMover::begin_run() {
    running_ = true;
    finished_ = false;
    reported_empty_ = false;
    target_ = std::max(start_index, 0);
    if (!snap_to_start || !read_points()) return;
    const int n = static_cast<int>(points_.size());
    target_ = std::min(target_, n - 1);
    transform().set_position(points_[static_cast<std::size_t>(target_)]);
    if (target_ + 1 < n) {
        ++target_;
    } else if (loops()) {
        target_ = 0;
    } else {
        running_ = false;
        finished_ = true;
        return;
    }
    if (face_path) face(points_[static_cast<std::size_t>(target_)] - transform().position());
}

void PathMover::update() {
    if (!running_ || waiting_ || speed <= 0) return;
    const double dt = engine().clock().delta_time();
    if (dt <= 0) return;
    if (!read_points()) return;
    const int n = static_cast<int>(points_.size());
    target_ = std::clamp(target_, 0, n - 1);
    const bool round = loops();

    Vec3 pos = transform().position();
    Vec3 heading{0, 0, 0};
    float remaining = static_cast<float>(speed * dt);
    // A fast mover may pass several points in one frame; the leftover distance carries on.
    // On a round whose points all coincide no distance is ever used up, so stop after one lap.
    int idle_points = 0;
    while (remaining > 0) {
        const Vec3 to = points_[static_cast<std::size_t>(target_)] - pos;
        const float d = glm::length(to);
        if (d > remaining) {
            pos += to * (remaining / d);
            heading = to;
            break;
        }
        pos = points_[static_cast<std::size_t>(target_)];
        remaining -= d;
        if (d > kTinyDistance) {
            heading = to;
            idle_points = 0;
        } else if (++idle_points > n) {
            break;
        }
        if (target_ + 1 < n) {
            ++target_;
        } else if (round) {
            target_ = 0;
        } else {
            running_ = false;
            finished_ = true;
            break;
        }
    }
    transform().set_position(pos);
    if (face_path) face(heading);
}

void PathMover::face(Vec3 heading) {
    if (keep_upright) heading.y = 0;
    if (glm::length(heading) <= kTinyDistance) return;
    transform().set_rotation(quat_look_rotation(heading, kUp));
}

}  // namespace kerb
