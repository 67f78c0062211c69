#pragma once
// Moving an object along a waypoint path: traffic cars on their roads, passengers walking to
// the bus.

#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"

namespace kerb {

class GameObject;

/// Moves its object along the points of `path` (see WaypointPath) at `speed` metres per second
/// of game time, in the frame's update, so a stopped game clock holds it.
///
/// A run starts when the mover becomes enabled and active: from wherever the object stands it
/// heads straight for point `start_index`, then on through the later points (or, with
/// `snap_to_start`, it is first placed on that point). On a once path it stops on the last point
/// and reports `finished()`; a looping mover goes on from the last point to the first, without
/// end. Disabling the mover (or hiding its object) halts it where it is; enabling it again goes
/// on from there, except after a finished run, which starts a new one.
///
/// Pausing sets the waiting mark and holds the current motion; resuming clears the mark and the
/// motion goes on from the same place. Neither counts: one resume undoes any number of pauses.
/// A mover paused before its run starts waits from the start.
///
/// Only the transform is moved; a kinematic body on the object follows its transform.
class PathMover : public Behaviour {
public:
    /// The path object whose children are the points.
    Ref<GameObject> path;
    /// Metres per second of game time (default 5). Zero or less holds the object.
    float speed = 5.0f;
    /// Go round: after the last point head back to the first (default false). A WaypointPath
    /// marked `loop` makes every mover on it loop.
    bool loop = false;
    /// Turn the object to face the way it moves (default true).
    bool face_path = true;
    /// When facing: turn about the vertical only, keeping the object upright (default true).
    bool keep_upright = true;
    /// The point a run heads for first, from 0; kept within the path (default 0).
    int start_index = 0;
    /// Place the object on point `start_index` when a run starts, instead of walking to it
    /// from where it stands (default false).
    bool snap_to_start = false;

    /// Sets the waiting mark and holds the motion where it is.
    void pause() { waiting_ = true; }
    /// Clears the waiting mark; the motion, if there is one, goes on from where it was held.
    void resume() { waiting_ = false; }
    /// Starts a new run from `start_index` (the waiting mark stays as it is).
    void restart();

    /// The waiting mark: paused and not resumed since.
    bool waiting() const { return waiting_; }
    /// A once run reached the last point.
    bool finished() const { return finished_; }
    /// There is a current motion: a run has started and not finished (it may be held by the
    /// waiting mark or by the mover being disabled).
    bool has_motion() const { return running_; }
    /// The point the mover is heading for, or -1 when there is no motion.
    int target_index() const { return running_ ? target_ : -1; }
    /// Whether this mover goes round: its own `loop` or its path's.
    bool loops() const;

    void on_enable() override;
    void update() override;

private:
    void begin_run();
    bool read_points();
    void face(Vec3 heading);

    std::vector<Vec3> points_;
    int target_ = 0;
    bool running_ = false;
    bool finished_ = false;
    bool waiting_ = false;
    bool reported_empty_ = false;
};

}  // namespace kerb
