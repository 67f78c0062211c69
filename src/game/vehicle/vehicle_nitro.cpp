#include "game/vehicle/vehicle_nitro.hpp"

#include <glm/geometric.hpp>

#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "game/play/control_options.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

bool VehicleNitro::NitroClicked(Engine& engine) { return engine.statics<Statics>().NitroClicked; }
void VehicleNitro::set_NitroClicked(Engine& engine, bool on) { engine.statics<Statics>().NitroClicked = on; }

void VehicleNitro::awake() {
    // The search sees only active objects: afterburners placed elsewhere in the scene must be
    // shown when the bus wakes (they are hidden when its scene starts).
    Car1AfterBurner1 = ref(engine().find("Afterburner1"));
    Car1AfterBurner2 = ref(engine().find("Afterburner2"));
}

void VehicleNitro::on_enable() { m_rigidbody = ref(object().get_component<Rigidbody>()); }

void VehicleNitro::start() {
    // An object's components wake before its children become active, so the search when the
    // bus woke cannot see afterburners below the bus itself: those are taken from its own
    // children now, shown or not, so that the bus prefab can keep them hidden from the start.
    if (!Car1AfterBurner1) Car1AfterBurner1 = ref(afterburner("Afterburner1"));
    if (!Car1AfterBurner2) Car1AfterBurner2 = ref(afterburner("Afterburner2"));
    set_NitroClicked(engine(), false);
    show_afterburners(false);
}

GameObject* VehicleNitro::afterburner(std::string_view name) {
    if (GameObject* own = object().child(name)) return own;
    return engine().find(name);
}

void VehicleNitro::show_afterburners(bool shown) {
    set_shown(Car1AfterBurner1, shown);
    set_shown(Car1AfterBurner2, shown);
}

void VehicleNitro::NitroButtonClickedDown1() {
    set_NitroClicked(engine(), true);
    show_afterburners(true);
}

void VehicleNitro::NitroButtonClickedUp1() {
    set_NitroClicked(engine(), false);
    show_afterburners(false);
}

void VehicleNitro::update() {
    Image* gauge = nitrobar.get();
    if (!gauge) return;
    if (gauge->fill_amount() == 0.0f) NitroButtonClickedUp1();
    const float rate = NitroClicked(engine()) ? -kDrainPerSecond : kRefillPerSecond;
    gauge->set_fill_amount(gauge->fill_amount() + static_cast<float>(engine().clock().delta_time()) * rate);
}

Camera* VehicleNitro::camera() {
    Camera* c = camera_.get();
    if (!c || !c->enabled() || !c->object().active_in_hierarchy() || !c->object().compare_tag("MainCamera")) {
        c = main_camera(engine());
        camera_ = ref(c);
    }
    return c;
}

void VehicleNitro::fixed_update() {
    const auto dt = static_cast<float>(engine().clock().delta_time());
    Camera* cam = camera();
    if (mode == Mode::Acceleration) {
        const bool clicked = NitroClicked(engine());
        Rigidbody* body = m_rigidbody.get();
        if (clicked && body && glm::length(body->velocity()) < maxVelocity) {
            isNitro = true;
            body->add_relative_force(Vec3(0.0f, 0.0f, value), ForceMode::acceleration);
            if (cam && cam->field_of_view < EndLook) {
                cam->field_of_view += kWidenPerSecond * dt;
                if (cam->field_of_view > EndLook) cam->field_of_view = EndLook;
            }
        }
        if (!clicked) isNitro = false;
    }
    if (!isNitro && cam && cam->field_of_view > startLook) {
        cam->field_of_view -= kReturnPerSecond * dt;
        if (cam->field_of_view < startLook) cam->field_of_view = startLook;
    }
}

}  // namespace kerb
