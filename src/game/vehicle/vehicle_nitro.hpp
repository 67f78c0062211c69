#pragma once
// Nitro on the bus: while the nitro button is held (and the gauge is not empty) the bus is
// pushed forward, its two afterburners burn and the main camera widens; the gauge drains while
// it is held and refills slowly while it is not, and an empty gauge ends the boost. The level
// controller's nitro handlers press and release it.

#include <string_view>

#include "engine/component.hpp"
#include "engine/ref.hpp"

namespace kerb {

class Camera;
class Engine;
class GameObject;
class Image;
class Rigidbody;

class VehicleNitro : public Behaviour {
public:
    enum class Mode {
        /// The boost pushes the bus.
        Acceleration = 0,
        /// No boost force at all; only the camera's return to its normal view runs.
        Impulse = 1,
    };

    struct Statics {
        /// The nitro button is held and the gauge is not empty; one for the whole game.
        bool NitroClicked = false;
    };
    /// The class-wide `NitroClicked`.
    static bool NitroClicked(Engine& engine);
    static void set_NitroClicked(Engine& engine, bool on);

    /// Gauge drain while boosting and refill while not, in fill amount per second of game time.
    static constexpr float kDrainPerSecond = 0.3f;
    static constexpr float kRefillPerSecond = 0.08f;
    /// How fast the main camera widens towards `EndLook` and returns to `startLook`, degrees
    /// per second of game time.
    static constexpr float kWidenPerSecond = 40.0f;
    static constexpr float kReturnPerSecond = 60.0f;

    /// What the boost does (default Acceleration).
    Mode mode = Mode::Acceleration;
    /// Boost acceleration along the bus's own forward axis, metres per second squared, whatever
    /// the bus's mass (default 10).
    float value = 10.0f;
    /// The boost pushes only while the bus moves slower than this, metres per second (default 50).
    float maxVelocity = 50.0f;
    /// The main camera's normal field of view, degrees (scene data; default 60).
    float startLook = 60.0f;
    /// The main camera's field of view at full boost, degrees (scene data; default 75).
    float EndLook = 75.0f;
    /// The fuel gauge: its fill amount, 0..1, is the fuel (scene data). Without one the fuel
    /// never runs out.
    Ref<Image> nitrobar;
    /// The two afterburner effects: the first active objects named "Afterburner1" and
    /// "Afterburner2" when the bus wakes; for those not found then, the bus's own children of
    /// those names (shown or hidden), else the first active ones when its scene starts.
    Ref<GameObject> Car1AfterBurner1, Car1AfterBurner2;
    /// The body the boost pushes: the one on the bus's own object, taken when it is enabled.
    Ref<Rigidbody> m_rigidbody;
    /// A boost force was applied since the button was pressed: holds the camera widened.
    bool isNitro = false;

    /// Finds the two afterburners.
    void awake() override;
    /// Takes the bus's rigid body.
    void on_enable() override;
    /// The boost starts released, the afterburners out.
    void start() override;
    /// The gauge: an empty one ends the boost; then it drains or refills.
    void update() override;
    /// The boost force and the camera's widening and return.
    void fixed_update() override;

    /// The button is pressed: boost on, afterburners shown.
    void NitroButtonClickedDown1();
    /// The button is released (or the gauge ran dry): boost off, afterburners hidden.
    void NitroButtonClickedUp1();

private:
    void show_afterburners(bool shown);
    GameObject* afterburner(std::string_view name);
    Camera* camera();
    // The main camera as last found: looking it up walks the whole scene, too much for every
    // physics step, so it is looked up again only when this one stops being a main camera.
    Ref<Camera> camera_;
};

}  // namespace kerb
