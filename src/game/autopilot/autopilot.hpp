#pragma once
// The autopilot: plays a level as a careful player would, along the route the level carries
// (its AutopilotRoute), through a player's own inputs only: the vehicle input's commands, as
// the on-screen pedals and steering give them, and taps on the on-screen buttons. It never
// moves the bus or calls into the game's behaviours.
//
//   Autopilot pilot(engine);
//   while (pilot.step() == AutopilotStatus::driving) engine.frame(1.0 / 60.0);
//   std::puts(pilot.report().c_str());
//
// It follows the scenes: when the level is left (restarted, the next one chosen) it drives the
// new one from its start, so a player can watch level after level.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "game/autopilot/objective_step.hpp"

namespace kerb {

class AutopilotRoute;
class Engine;
class GameplayScript;
class VehicleController;
class VehicleInput;

/// How careful the autopilot is, and when it gives up.
struct AutopilotSettings {
    /// Real seconds between a button showing and the autopilot's tap on it (default 0.6).
    double reaction = 0.6;
    /// Game seconds without progress (the bus 2 m on, a point done, a tap) before it gives up
    /// as stuck (default 20).
    double stuck_after = 20.0;
    /// Real seconds from finding the level before it gives up (default 600); the level's own
    /// countdown usually ends the run long before. Infinity never gives up.
    double time_limit = 600.0;
    /// Real seconds the objective panel may stay up before it gives up (default 30).
    double briefing_limit = 30.0;
    /// Distance within which a point driven through counts as reached, metres (default 5).
    float reach = 5.0f;
};

enum class AutopilotStatus {
    no_route,  ///< the scene has no route the autopilot can drive (see the report)
    driving,   ///< the level is under way: briefing, driving, or paused by the player
    won,       ///< the level is complete
    lost,      ///< the level failed, or the autopilot gave up (stuck, time out)
};

class Autopilot {
public:
    /// The pointer id of the autopilot's taps, clear of the desktop player's touches (from 0),
    /// its mouse (100) and its keys (from 1000).
    static constexpr int kPointer = 900;

    explicit Autopilot(Engine& engine, AutopilotSettings settings = {});
    ~Autopilot();
    Autopilot(const Autopilot&) = delete;
    Autopilot& operator=(const Autopilot&) = delete;

    /// Sets this frame's inputs; call before each frame of the engine. Once a level is won or
    /// lost it touches nothing until another level is loaded.
    AutopilotStatus step();

    AutopilotStatus status() const { return status_; }
    /// One line for the player: how the level was won, why it was lost, why there is nothing
    /// to drive; empty while driving.
    const std::string& report() const { return report_; }
    /// The level's time at its start and now, seconds (0 before a level is found).
    float level_time() const { return level_time_; }
    float time_left() const;

    /// Taps `button` as a finger would (press and release on its middle), once it has been
    /// shown and not covered for the reaction time. True on the frame it taps; ignores a
    /// button that is hidden, not interactable or has no rectangle. For objective steps.
    bool tap(GameObject& button);
    /// Marks progress at an objective that does not move the bus (the stuck watch restarts).
    void note_progress();

    /// The pointer id of the autopilot's thumb on the on-screen joystick, apart from its taps.
    static constexpr int kThumbPointer = 901;
    /// Holds the on-screen joystick widget `joystick` pushed to `axes` (length at most 1) as a
    /// thumb would: pressed at its middle, then dragged out along the knob's range. False when
    /// the joystick is hidden or has no rectangle (the thumb lets go).
    bool push_joystick(GameObject& joystick, Vec2 axes);
    /// Lifts the thumb off the joystick, if it is on one.
    void release_joystick();
    /// The route point the autopilot is heading for now (before any step moves it).
    Vec3 current_point() const;
    /// The bus being driven, or nullptr.
    VehicleController* bus() const;
    Engine& engine() { return *engine_; }

private:
    bool attach();
    void reset();
    void brief();
    void drive(VehicleInput& input);
    void steer_for(VehicleInput& input, Vec3 point, float speed, bool stop_there);
    void pedals(VehicleInput& input, float target_speed);
    void hold(VehicleInput& input);
    void finish(VehicleInput* input, AutopilotStatus status, std::string report);
    std::string point_name(std::size_t index) const;

    Engine* engine_;
    AutopilotSettings settings_;
    AutopilotStatus status_ = AutopilotStatus::no_route;
    std::string report_;

    // The level being driven.
    Ref<AutopilotRoute> route_;
    Ref<GameplayScript> level_;
    std::vector<std::unique_ptr<ObjectiveStep>> steps_;  // null for a point only driven through
    std::string scene_;
    float level_time_ = 0.0f;
    float time_left_ = 0.0f;
    std::size_t next_ = 0;
    bool braking_ = false;
    double found_at_ = -1.0;       // real time the level was found
    double briefing_from_ = -1.0;  // real time the briefing was first seen
    double driving_from_ = -1.0;   // game time the level started
    Vec3 anchor_{0, 0, 0};         // where the bus was at the last progress
    double progress_at_ = 0.0;     // game time of the last progress
    Ref<GameObject> seen_;         // the button waiting for its tap, and since when (real time)
    double seen_at_ = 0.0;
    Ref<GameObject> thumb_on_;     // the joystick the thumb holds down, and where
    Vec2 thumb_at_{0, 0};
    bool thumb_down_ = false;
};

}  // namespace kerb
