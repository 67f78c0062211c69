#include "game/autopilot/on_foot_steps.hpp"

#include <algorithm>
#include <cmath>

#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "game/autopilot/autopilot.hpp"
#include "game/onfoot/exit_car_script.hpp"
#include "game/onfoot/player_sit_in_car.hpp"
#include "game/traffic/challan_position_script.hpp"
#include "game/traffic/traffic_stop.hpp"
#include "game/valet/hotel_parking_script.hpp"
#include "game/valet/parkingboy_script.hpp"
#include "packages/onfoot/third_person_user_control.hpp"
#include "packages/vehicle/vehicle_controller.hpp"
#include "physics/colliders.hpp"

namespace kerb {

namespace {

// A walker this close to its point has arrived, metres.
constexpr float kArrived = 0.6f;
// Within this distance the thumb eases off, metres, down to a slow walk.
constexpr float kEaseOff = 2.0f;
constexpr float kSlowest = 0.35f;
// A walker getting this much closer counts as progress for the stuck watch, metres.
constexpr float kWalkProgress = 0.5f;
// The bus must be this slow before anyone gets out, m/s, and this close to its point, metres.
constexpr float kAtRest = 0.3f;
constexpr float kNearPoint = 3.0f;
// Where the bus comes to rest by a traffic car so that the car halts: in the lane to its
// right (the side its sensor reaches out to), this far behind it, metres. While the car still
// moves the bus trails this point by several metres, with its door inside the sensor.
constexpr float kBesideCar = 4.5f;
constexpr float kBehindCar = 4.0f;
// Metres out from the bus's door where the walker stands to board.
constexpr float kBesideDoor = 0.6f;

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

ExitCarScript* exit_script(Autopilot& pilot) { return pilot.engine().find_object_of_type<ExitCarScript>(); }

// The first shown button in `dialog`, the one a player taps to close it.
GameObject* dialog_button(GameObject* dialog) {
    if (!dialog || !dialog->active_in_hierarchy()) return nullptr;
    Button* button = dialog->get_component_in_children<Button>();
    return button ? &button->object() : nullptr;
}

bool bus_at_rest_near(Autopilot& pilot, Vec3 point) {
    const VehicleController* bus = pilot.bus();
    return bus && std::abs(bus->forward_speed()) < kAtRest && flat_distance(bus->transform().position(), point) < kNearPoint;
}

// Walks a figure through the on-screen joystick, as a thumb pushing towards the goal in the
// view of the camera the figure walks by.
class Walker {
public:
    /// True once `figure` stands within `kArrived` of `goal` (the thumb is lifted then).
    bool walk(Autopilot& pilot, GameObject& joystick, GameObject& figure, Vec3 goal) {
        const Vec3 at = figure.transform().position();
        const float distance = flat_distance(at, goal);
        if (distance < best_ - kWalkProgress) {
            best_ = distance;
            pilot.note_progress();
        }
        if (distance < kArrived) {
            pilot.release_joystick();
            return true;
        }
        Vec3 forward = kForward, right = kRight;
        if (const GameObject* view = camera_of(pilot, figure)) {
            forward = view->transform().forward();
            right = view->transform().right();
        }
        forward.y = right.y = 0.0f;
        const Vec3 to = Vec3(goal.x - at.x, 0.0f, goal.z - at.z) / distance;
        Vec2 axes(glm::length(right) > 1e-4f ? glm::dot(to, glm::normalize(right)) : 0.0f,
                  glm::length(forward) > 1e-4f ? glm::dot(to, glm::normalize(forward)) : 0.0f);
        if (const float length = glm::length(axes); length > 1e-4f) axes /= length;
        axes *= std::clamp(distance / kEaseOff, kSlowest, 1.0f);
        pilot.push_joystick(joystick, axes);
        return false;
    }

private:
    static const GameObject* camera_of(Autopilot& pilot, const GameObject& figure) {
        if (const auto* control = figure.get_component<ThirdPersonUserControl>())
            if (const GameObject* cam = control->camera.get()) return cam;
        const Camera* main = main_camera(pilot.engine());
        return main ? &main->object() : nullptr;
    }
    float best_ = 1e9f;
};

// The figure on foot now and the joystick it walks with, from the scene's ExitCarScript.
struct OnFoot {
    GameObject* figure = nullptr;
    GameObject* joystick = nullptr;
};

OnFoot on_foot(Autopilot& pilot) {
    const ExitCarScript* exit = exit_script(pilot);
    if (!exit) return {};
    GameObject* figure = exit->player.get();
    return {figure && figure->active_in_hierarchy() ? figure : nullptr, exit->joystick.get()};
}

class LeaveBusStep : public ObjectiveStep {
public:
    explicit LeaveBusStep(ExitCarScript& exit) : exit_(ref(&exit)) {}

    StepAction update(Autopilot& pilot) override {
        ExitCarScript* exit = exit_.get();
        if (!exit) return StepAction::done;
        if (on_foot(pilot).figure) return StepAction::done;
        if (!bus_at_rest_near(pilot, pilot.current_point())) return StepAction::stop;
        if (GameObject* button = exit->exitCarButton.get()) pilot.tap(*button);
        return StepAction::hold;
    }

private:
    Ref<ExitCarScript> exit_;
};

class WalkStep : public ObjectiveStep {
public:
    explicit WalkStep(GameObject& figure) : figure_(ref(&figure)) {}

    StepAction update(Autopilot& pilot) override {
        GameObject* figure = figure_.get();
        const OnFoot now = on_foot(pilot);
        // Not out yet (or gone): the bus waits where it is.
        if (!figure || !figure->active_in_hierarchy() || !now.joystick) return StepAction::hold;
        return walker_.walk(pilot, *now.joystick, *figure, pilot.current_point()) ? StepAction::done : StepAction::hold;
    }

private:
    Ref<GameObject> figure_;
    Walker walker_;
};

class BoardStep : public ObjectiveStep {
public:
    explicit BoardStep(PlayerSitInCar& sensor) : sensor_(ref(&sensor)) {}

    StepAction update(Autopilot& pilot) override {
        PlayerSitInCar* sensor = sensor_.get();
        GameObject* figure = sensor ? sensor->player.get() : nullptr;
        if (!figure) return StepAction::done;
        if (!figure->active_in_hierarchy()) {
            // Aboard (or not out yet): done once it was seen out.
            return was_out_ ? StepAction::done : StepAction::hold;
        }
        was_out_ = true;
        if (GameObject* enter = sensor->enterCarButton.get(); enter && enter->active_in_hierarchy()) {
            pilot.release_joystick();
            pilot.tap(*enter);
            return StepAction::hold;
        }
        const OnFoot now = on_foot(pilot);
        const VehicleController* bus = pilot.bus();
        if (!now.joystick || !bus) return StepAction::hold;
        walker_.walk(pilot, *now.joystick, *figure, door_side(*bus));
        return StepAction::hold;
    }

private:
    // Just outside the bus's door trigger ("sitcar"), on the side away from the bus.
    static Vec3 door_side(const VehicleController& bus) {
        const Transform& t = bus.transform();
        for (std::size_t i = 0; i < bus.object().child_count(); ++i) {
            const GameObject* c = bus.object().child(i);
            if (!c->compare_tag("sitcar")) continue;
            const Vec3 local = t.inverse_transform_point(c->transform().position());
            const float out = local.x >= 0 ? kBesideDoor : -kBesideDoor;
            return t.transform_point(Vec3(local.x + out, local.y, local.z));
        }
        return t.position();
    }
    Ref<PlayerSitInCar> sensor_;
    Walker walker_;
    bool was_out_ = false;
};

// Walks the figure on foot to the point until a dialog shows, then taps the dialog's button.
class WalkToDialogStep : public ObjectiveStep {
public:
    StepAction update(Autopilot& pilot) final {
        if (!objective_alive()) return StepAction::done;
        if (confirmed_) return after_confirming(pilot);
        if (GameObject* ok = dialog_button(dialog())) {
            pilot.release_joystick();
            if (pilot.tap(*ok)) confirmed_ = true;
            return StepAction::hold;
        }
        const OnFoot now = on_foot(pilot);
        if (now.figure && now.joystick) walker_.walk(pilot, *now.joystick, *now.figure, pilot.current_point());
        return StepAction::hold;
    }

protected:
    virtual bool objective_alive() const = 0;
    /// The dialog the objective opens when the figure arrives.
    virtual GameObject* dialog() const = 0;
    /// What to do once the dialog's button was tapped.
    virtual StepAction after_confirming(Autopilot& pilot) = 0;

private:
    Walker walker_;
    bool confirmed_ = false;
};

class FinePostStep : public WalkToDialogStep {
public:
    explicit FinePostStep(ChallanPositionScript& post) : post_(ref(&post)) {}

protected:
    bool objective_alive() const override { return static_cast<bool>(post_); }
    GameObject* dialog() const override { return post_->challandialouge.get(); }
    StepAction after_confirming(Autopilot&) override { return StepAction::done; }

private:
    Ref<ChallanPositionScript> post_;
};

class HandOverStep : public WalkToDialogStep {
public:
    explicit HandOverStep(ParkingboyScript& handover) : handover_(ref(&handover)) {}

protected:
    bool objective_alive() const override { return static_cast<bool>(handover_); }
    GameObject* dialog() const override { return handover_->parkingboydialouge.get(); }
    StepAction after_confirming(Autopilot& pilot) override {
        // The key-change scene plays; the valet takes over as the figure on foot.
        pilot.note_progress();
        const GameObject* figure = on_foot(pilot).figure;
        return figure && figure == handover_->parkingboyoriginal.get() ? StepAction::done : StepAction::hold;
    }

private:
    Ref<ParkingboyScript> handover_;
};

class EntranceBayStep : public ObjectiveStep {
public:
    explicit EntranceBayStep(HotelParkingScript& bay) : bay_(ref(&bay)) {}

    StepAction update(Autopilot& pilot) override {
        HotelParkingScript* bay = bay_.get();
        if (!bay) return StepAction::done;
        if (GameObject* ok = dialog_button(bay->hotelparkingobjectivedialouge.get())) {
            if (pilot.tap(*ok)) confirmed_ = true;
            return StepAction::hold;
        }
        if (confirmed_) return StepAction::done;
        const Image* fill = bay->parkingimage.get();
        return fill && fill->fill_amount() >= 1.0f ? StepAction::hold : StepAction::stop;
    }

private:
    Ref<HotelParkingScript> bay_;
    bool confirmed_ = false;
};

class TrafficCarStep : public ObjectiveStep {
public:
    explicit TrafficCarStep(TrafficStop& car) : car_(ref(&car)) {}

    StepAction update(Autopilot& pilot) override {
        TrafficStop* car = car_.get();
        if (!car || on_foot(pilot).figure) return StepAction::done;
        // The car drives on until the bus is close: follow it and come to rest beside it, and
        // only there get out, even when the car halts for the bus a little earlier.
        const Transform& t = car->transform();
        point_ = t.position() + t.right() * kBesideCar - t.forward() * kBehindCar;
        GameObject* button = car->stopcarButton.get();
        if (!button || !button->active_in_hierarchy() || !bus_at_rest_near(pilot, point_)) return StepAction::stop;
        pilot.tap(*button);
        return StepAction::hold;
    }

    void aim(Autopilot&, Vec3& point) override {
        if (car_) point = point_;
    }

private:
    Ref<TrafficStop> car_;
    Vec3 point_{0.0f};
};

template <class Step, class Component>
std::unique_ptr<ObjectiveStep> make_for(GameObject& objective) {
    auto* c = objective.get_component<Component>();
    return c ? std::make_unique<Step>(*c) : nullptr;
}

}  // namespace

std::unique_ptr<ObjectiveStep> make_leave_bus_step(GameObject& o) { return make_for<LeaveBusStep, ExitCarScript>(o); }

std::unique_ptr<ObjectiveStep> make_walk_step(GameObject& o) {
    if (!o.get_component<ThirdPersonUserControl>()) return nullptr;
    return std::make_unique<WalkStep>(o);
}

std::unique_ptr<ObjectiveStep> make_board_step(GameObject& o) { return make_for<BoardStep, PlayerSitInCar>(o); }
std::unique_ptr<ObjectiveStep> make_fine_post_step(GameObject& o) { return make_for<FinePostStep, ChallanPositionScript>(o); }
std::unique_ptr<ObjectiveStep> make_hand_over_step(GameObject& o) { return make_for<HandOverStep, ParkingboyScript>(o); }
std::unique_ptr<ObjectiveStep> make_entrance_bay_step(GameObject& o) { return make_for<EntranceBayStep, HotelParkingScript>(o); }
std::unique_ptr<ObjectiveStep> make_traffic_car_step(GameObject& o) { return make_for<TrafficCarStep, TrafficStop>(o); }

}  // namespace kerb
