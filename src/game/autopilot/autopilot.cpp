/*
 * Plays a level one frame at a time, as a player's inputs would. `step` first makes sure through
 * `attach` that a route and a level are bound, then checks for an ending, and after that either
 * taps through the briefing or drives. While driving, the step object of the current point chooses
 * an action, which becomes steering and a target speed for the pedals. Each won or lost ending
 * goes through `finish`, which lets the controls go. The briefing, tap delay and overall limit run
 * on real time, the stuck watch on game time.
 */
#include "game/autopilot/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "game/autopilot/autopilot_route.hpp"
#include "game/play/gameplay_script.hpp"
#include "game/play/vehicle_input.hpp"
#include "packages/onfoot/joystick.hpp"
#include "packages/vehicle/vehicle_controller.hpp"

namespace kerb {

namespace {

// The driver's feel, tuned on the shipped levels: full lock for a heading 20 degrees off, a
// stop that eases in over the last metres, and slowing for a slower point from 20 m out.
constexpr float kSteerFullLockDegrees = 20.0f;
constexpr float kStopEasing = 0.45f;     // target speed per metre left to a stop, 1/s
constexpr float kStopShort = 0.5f;       // metres short of the point the speed reaches 0
constexpr float kLookAhead = 20.0f;      // metres before a slower point that slowing starts
constexpr float kSpeedUpBelow = 0.3f;    // m/s under the target before it presses on
constexpr float kBrakeAbove = 0.6f;      // m/s over the target before it brakes
constexpr float kRolling = 0.3f;         // m/s below which braking would only reverse
constexpr float kProgressDistance = 2.0f;  // metres the bus must move to count as progress

// Brings a heading difference into -180 to 180, so the bus turns the short way: from 170 to -170
// degrees the raw difference is -340, which becomes 20.
float wrap_degrees(float degrees) {
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

// Height is left out, so a waypoint above or below the road can still be reached.
float ground_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

Autopilot::Autopilot(Engine& engine, AutopilotSettings settings) : engine_(&engine), settings_(settings) {}

Autopilot::~Autopilot() = default;

// Once the level object is gone this falls back on the value `step` or `attach` last stored.
float Autopilot::time_left() const {
    const GameplayScript* level = level_.get();
    return level ? level->levelTime : time_left_;
}

// Forgets the level but leaves `status_` and `report_` to the caller. The -1 times mean "not begun
// yet", and `drive` sets `anchor_` afresh when it sees one.
void Autopilot::reset() {
    release_joystick();
    route_ = {};
    level_ = {};
    steps_.clear();
    scene_.clear();
    level_time_ = time_left_ = 0.0f;
    next_ = 0;
    braking_ = false;
    found_at_ = briefing_from_ = driving_from_ = -1.0;
    progress_at_ = 0.0;
    seen_ = {};
}

// While both references live this returns true at once, even after a win or a loss, so a finished
// level is not started over. After a failed attempt neither is set, so the next `step` searches
// again and can pick up a route that appears later.
bool Autopilot::attach() {
    if (route_ && level_) return true;
    // The first frame, or the level was left: start over on whatever is loaded now.
    reset();
    status_ = AutopilotStatus::no_route;
    const Scene* scene = engine_->active_scene();
    scene_ = scene ? scene->name() : std::string();
    AutopilotRoute* route = engine_->find_object_of_type<AutopilotRoute>();
    if (!route) {
        report_ = fmt::format("scene '{}' has no AutopilotRoute", scene_);
        return false;
    }
    GameplayScript* level = GameplayScript::instance(*engine_);
    if (!level) {
        report_ = fmt::format("scene '{}' has a route but no level controller", scene_);
        return false;
    }
    // Checked before anything is bound, because `drive` indexes waypoints, speeds and steps with
    // the same `next_` and relies on equal lengths.
    if (const std::string why = route->problem(); !why.empty()) {
        report_ = fmt::format("the route of {} cannot be driven: {}", scene_, why);
        return false;
    }
    // Built in a local list, so a failure at a later point leaves `steps_` empty.
    std::vector<std::unique_ptr<ObjectiveStep>> steps;
    for (std::size_t i = 0; i < route->objectives.size(); ++i) {
        GameObject* objective = route->objectives[i].get();
        std::unique_ptr<ObjectiveStep> step;
        for (const ObjectiveKind& kind : objective_kinds()) {
            if (!objective) break;
            if ((step = kind.make(*objective))) break;
        }
        // A null entry is a point only driven through and keeps a null step; an object that no
        // kind accepts makes the whole route undrivable.
        if (objective && !step) {
            report_ = fmt::format("the route of {} cannot be driven: point {}: the autopilot knows no objective on '{}'",
                                  scene_, i + 1, objective->name());
            return false;
        }
        steps.push_back(std::move(step));
    }
    // Bound only after every check has passed, since these two references are what later calls
    // take as proof of a usable route.
    route_ = ref(route);
    level_ = ref(level);
    steps_ = std::move(steps);
    level_time_ = time_left_ = level->levelTime;
    found_at_ = engine_->clock().real_time();
    status_ = AutopilotStatus::driving;
    report_.clear();
    return true;
}

// The order matters: a win is looked for before a failure, and both before the time limit. The
// limit comes ahead of the pause check, so a paused level can still exceed it.
AutopilotStatus Autopilot::step() {
    if (!attach() || status_ != AutopilotStatus::driving) return status_;
    GameplayScript& level = *level_;
    time_left_ = level.levelTime;
    VehicleInput* input = engine_->find_object_of_type<VehicleInput>();
    if (level.isGameComplete) {
        // With 45 s left of 180 s the report says 25%; a level that began with no time gives 0%
        // instead of dividing by zero.
        finish(input, AutopilotStatus::won,
               fmt::format("won {} with {:.1f} s of {:.0f} s left ({:.0f}%)", scene_, level.levelTime, level_time_,
                           level_time_ > 0 ? 100.0f * level.levelTime / level_time_ : 0.0f));
        return status_;
    }
    if (level.isGameFailed) {
        finish(input, AutopilotStatus::lost,
               fmt::format("lost {}: the level failed{}", scene_, level.levelTime < 0 ? " (the time ran out)" : ""));
        return status_;
    }
    if (engine_->clock().real_time() - found_at_ > settings_.time_limit) {
        finish(input, AutopilotStatus::lost,
               fmt::format("lost {}: time out, not won after {:.0f} s", scene_, settings_.time_limit));
        return status_;
    }
    if (!level.isGameStarted) {
        brief();
        return status_;
    }
    // The player paused: the clock stands, and so does the autopilot.
    if (level.isGamePaused || engine_->clock().time_scale() == 0) return status_;
    if (!input || !input->target) {
        finish(input, AutopilotStatus::lost, fmt::format("lost {}: there is no bus to drive", scene_));
        return status_;
    }
    drive(*input);
    return status_;
}

// Called each frame until the level starts, because `tap` needs repeated calls to see its delay
// pass. The limit keeps counting after a tap, until the level reports itself started.
void Autopilot::brief() {
    const double now = engine_->clock().real_time();
    if (briefing_from_ < 0) briefing_from_ = now;
    if (GameObject* ok = route_->startButton.get()) tap(*ok);
    if (now - briefing_from_ > settings_.briefing_limit) {
        const GameObject* ok = route_->startButton.get();
        finish(nullptr, AutopilotStatus::lost,
               fmt::format("lost {}: the level did not start; '{}' could not be tapped in {:.0f} s", scene_,
                           ok ? ok->name() : std::string("the start button"), settings_.briefing_limit));
    }
}

void Autopilot::drive(VehicleInput& input) {
    const VehicleController& bus = *input.target;
    const Vec3 at = bus.transform().position();
    const double now = engine_->clock().time();
    // The first driving frame starts the stuck watch here, so time spent in the briefing does not
    // count against it.
    if (driving_from_ < 0) {
        driving_from_ = progress_at_ = now;
        anchor_ = at;
    }
    // Measured from the last anchor and not from the previous frame: slow creeping adds up to
    // progress, while rocking within 2 m does not.
    if (ground_distance(at, anchor_) > kProgressDistance) {
        anchor_ = at;
        progress_at_ = now;
    }
    // Standing still counts too, so a step that keeps the bus waiting must call `note_progress`
    // before the limit runs out.
    if (now - progress_at_ > settings_.stuck_after) {
        const std::string where = next_ < steps_.size() ? "on the way to " + point_name(next_) : "after the last point";
        finish(&input, AutopilotStatus::lost,
               fmt::format("lost {}: stuck at ({:.1f}, {:.1f}) {} for {:.0f} s", scene_, at.x, at.z, where, settings_.stuck_after));
        return;
    }
    if (next_ >= steps_.size()) {
        // The route is done; the level ends by itself (the final passenger on the way).
        hold(input);
        return;
    }
    // `update` has to run before `aim`, as a step may work out there the point that `aim` hands
    // over. A null step means passing through.
    const StepAction action = steps_[next_] ? steps_[next_]->update(*this) : StepAction::pass;
    Vec3 point = route_->waypoints[next_];
    if (steps_[next_]) steps_[next_]->aim(*this, point);
    switch (action) {
        case StepAction::done:
            // No input is set on this frame; the next point is taken up on the next call.
            ++next_;
            note_progress();
            return;
        case StepAction::hold: hold(input); return;
        case StepAction::pass:
            // Only a passed point is completed by distance. A stop or a hold lasts until the step
            // itself returns `done`.
            if (ground_distance(at, point) < settings_.reach) {
                ++next_;
                note_progress();
                return;
            }
            steer_for(input, point, route_->speeds[next_], false);
            return;
        case StepAction::stop: steer_for(input, point, route_->speeds[next_], true); return;
    }
}

// Angles are taken from +z towards +x, so a positive error steers right. An error of 10 degrees
// gives half lock, 20 or more gives full lock.
void Autopilot::steer_for(VehicleInput& input, Vec3 point, float speed, bool stop_there) {
    const VehicleController& bus = *input.target;
    const Vec3 at = bus.transform().position();
    const Vec3 forward = bus.transform().forward();
    const float dx = point.x - at.x, dz = point.z - at.z;
    const float distance = std::hypot(dx, dz);
    const float heading = glm::degrees(std::atan2(forward.x, forward.z));
    const float error = wrap_degrees(glm::degrees(std::atan2(dx, dz)) - heading);
    input.SetSteerInput(std::clamp(error / kSteerFullLockDegrees, -1.0f, 1.0f));

    float target = speed;
    // With 10.5 m left the cap is 0.45 * 10 = 4.5 m/s; from 0.5 m inwards it is 0.
    if (stop_there) target = std::min(target, std::max(0.0f, kStopEasing * (distance - kStopShort)));
    // Slows early for a slower next point. Going from 10 to 4 m/s, the target is 6 at 12 m and
    // reaches 4 at 8 m. The `slower < target` test keeps this from raising a target that a stop
    // has already lowered.
    if (next_ + 1 < route_->speeds.size()) {
        const float slower = route_->speeds[next_ + 1];
        if (slower < target && distance < kLookAhead) target = std::max(slower, target * distance / kLookAhead);
    }
    pedals(input, target);
}

// Keeps a band around the target to avoid flicking between pedals: for 5 m/s it brakes above 5.6,
// gives full throttle below 4.7 and coasts between. At target 0, rolling back faster than 0.3 m/s
// also brings throttle.
void Autopilot::pedals(VehicleInput& input, float target_speed) {
    const float v = input.target ? input.target->forward_speed() : 0.0f;
    if (v > target_speed + kBrakeAbove && v > kRolling) {
        // As a finger on the brake pedal: brake lights, the camera closes in.
        input.brakedown();
        braking_ = true;
        return;
    }
    // The brake is lifted once, before the throttle is set again.
    if (braking_) {
        input.brakeup();
        braking_ = false;
    }
    input.SetRaceInput(v < target_speed - kSpeedUpBelow ? 1.0f : 0.0f);
}

void Autopilot::hold(VehicleInput& input) {
    input.SetSteerInput(0.0f);
    pedals(input, 0.0f);
}

// Any status but `driving` makes `step` return early from then on, until the level or route goes
// away and `attach` starts over.
void Autopilot::finish(VehicleInput* input, AutopilotStatus status, std::string report) {
    status_ = status;
    report_ = std::move(report);
    release_joystick();
    // Hands the bus back with the pedals and the steering let go.
    if (!input) input = engine_->find_object_of_type<VehicleInput>();
    if (!input) return;
    if (braking_) input->brakeup();
    braking_ = false;
    input->SetRaceInput(0.0f);
    input->SetSteerInput(0.0f);
}

// Needs at least two calls: the first only notes the button and the time. One button is remembered
// at a time, so asking for another restarts the wait.
bool Autopilot::tap(GameObject& button) {
    const auto* b = button.get_component<Button>();
    const auto* rect = button.get_component<UIRect>();
    if (!b || !rect || !button.active_in_hierarchy() || !b->interactable || !b->enabled()) {
        // Cleared only for this same button, so asking about a hidden one does not disturb the
        // wait for another.
        if (seen_.get() == &button) seen_ = {};
        return false;
    }
    const double now = engine_->clock().real_time();
    if (seen_.get() != &button) {
        seen_ = ref(&button);
        seen_at_ = now;
        return false;
    }
    if (now - seen_at_ < settings_.reaction) return false;
    const Vec2 middle = rect->canvas_rect().center();
    UiSystem& ui = engine_->ui();
    // Something lies over it (a dialog): a finger there would press that instead.
    if (ui.handler_for(ui.hit_test(middle)) != &button) return false;
    ui.pointer_down(kPointer, middle);
    ui.pointer_up(kPointer, middle);
    // A second tap on the same button has to wait out the full reaction time again.
    seen_ = {};
    note_progress();
    return true;
}

// Uses game time, as the stuck watch in `drive` compares against that clock.
void Autopilot::note_progress() { progress_at_ = engine_->clock().time(); }

bool Autopilot::push_joystick(GameObject& joystick, Vec2 axes) {
    const auto* rect = joystick.get_component<UIRect>();
    const auto* stick = joystick.get_component<Joystick>();
    if (!rect || !stick || !joystick.active_in_hierarchy()) {
        release_joystick();
        return false;
    }
    UiSystem& ui = engine_->ui();
    const Vec2 middle = rect->canvas_rect().center();
    // Pressed once and then only dragged on later calls. Changing to another joystick lifts the
    // thumb first, since both share one pointer id.
    if (!thumb_down_ || thumb_on_.get() != &joystick) {
        release_joystick();
        ui.pointer_down(kThumbPointer, middle);
        thumb_on_ = ref(&joystick);
        thumb_down_ = true;
    }
    // Longer pushes are cut to length 1 with their direction kept: (3, 4) becomes (0.6, 0.8).
    // Shorter ones stay as they are, which allows a slow walk.
    if (const float length = glm::length(axes); length > 1.0f) axes /= length;
    thumb_at_ = middle + axes * stick->movement_range;
    ui.pointer_move(kThumbPointer, thumb_at_);
    return true;
}

void Autopilot::release_joystick() {
    if (!thumb_down_) return;
    // Lifted even when the joystick went away, so the pointer is not left down for ever.
    engine_->ui().pointer_up(kThumbPointer, thumb_at_);
    thumb_on_ = {};
    thumb_down_ = false;
}

// Past the last point, or with no route, this is the world origin.
Vec3 Autopilot::current_point() const {
    const AutopilotRoute* route = route_.get();
    return route && next_ < route->waypoints.size() ? route->waypoints[next_] : Vec3(0.0f);
}

VehicleController* Autopilot::bus() const {
    const VehicleInput* input = engine_->find_object_of_type<VehicleInput>();
    return input ? input->target.get() : nullptr;
}

// `index` must be below the number of points. It is counted from 1 in the text, so index 2 of 9
// reads "point 3 of 9".
std::string Autopilot::point_name(std::size_t index) const {
    std::string name = fmt::format("point {} of {}", index + 1, steps_.size());
    if (const GameObject* objective = route_ ? route_->objectives[index].get() : nullptr) name += fmt::format(" ({})", objective->name());
    return name;
}

}  // namespace kerb
