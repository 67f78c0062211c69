// The driver on foot: one frame of walking with the joystick held, the joystick writing its
// axes into the store and the walker's control step reading them back. Once under way the walk
// allocates nothing (the store's keys are found without building strings).
#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/onfoot/on_foot_link.hpp"
#include "packages/onfoot/third_person_character.hpp"
#include "physics/colliders.hpp"

namespace {

using namespace kerb;

constexpr double kFrame = 1.0 / 60.0;
constexpr Vec2 kStick{200, 200};

struct WalkingScene {
    Engine e;
    WalkingScene() {
        install_game(e);
        GameObject& ground = e.create_object("Ground");
        ground.transform().set_position(Vec3(0, -0.5f, 0));
        ground.add_component<BoxCollider>().set_size(Vec3(4000, 1, 4000));
        GameObject& cam = e.create_object("Camera");
        cam.set_tag("MainCamera");
        cam.add_component<Camera>();
        cam.transform().set_position_and_rotation(Vec3(0, 4, -8), quat_from_euler(Vec3(20, 0, 0)));
        GameObject& walker = e.create_object("Walker");
        walker.add_component<ThirdPersonCharacter>();
        walker.add_component<OnFootControl>();
        GameObject& canvas = e.create_object("Canvas");
        canvas.add_component<Canvas>();
        GameObject& pad = e.create_object("Joystick", &canvas);
        auto& r = pad.add_component<UIRect>();
        r.anchor_min = r.anchor_max = {0, 0};
        r.anchored_position = kStick;
        r.size_delta = {240, 240};
        pad.add_component<Image>();
        pad.add_component<OnFootJoystick>();
        // A thumb pushing up and a little right, held for the whole run.
        e.ui().pointer_down(0, kStick);
        e.ui().pointer_move(0, kStick + Vec2(30, 90));
        for (int i = 0; i < 30; ++i) e.frame(kFrame);
    }
};

void BM_WalkingFrame(benchmark::State& state) {
    WalkingScene scene;
    if (scene.e.prefs().get_float(kJoyStickValY) <= 0.5f) {
        state.SkipWithError("the joystick does not reach the store");
        return;
    }
    GameObject* walker = scene.e.find("Walker");
    const long long before = g_allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        scene.e.frame(kFrame);
        // Back to the middle every 100 s of walking (200 m), long before the ground ends.
        if (++frames % 6000 == 0) walker->transform().set_position(Vec3(0, 0.05f, 0));
    }
    const double per_frame = static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["allocations_per_frame"] = per_frame;
    if (per_frame > 0) state.SkipWithError("a walking frame allocates");
}
BENCHMARK(BM_WalkingFrame);

}  // namespace
