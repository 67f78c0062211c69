// The cost of the frame loop itself: an empty frame with 1,000 behaviours.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace {

// Times `engine.frame` over 1,000 components whose callbacks only bump a counter, then over an
// engine with no objects; the difference divided by 1,000 approximates one behaviour's cost per
// frame.
class Idle : public kerb::Behaviour {
public:
    int updates = 0;
    void update() override { ++updates; }
    void fixed_update() override { ++updates; }
};

void BM_EmptyFrame1000Behaviours(benchmark::State& state) {
    kerb::Engine engine;
    for (int i = 0; i < 1000; ++i) {
        kerb::GameObject& o = engine.create_object(fmt::format("o{}", i));
        o.add_component<Idle>();
    }
    // One untimed frame first, so work done only on a first frame stays out of the figure.
    engine.frame(1.0 / 60);
    for (auto _ : state) engine.frame(1.0 / 60);
    // An item is one frame, not one behaviour.
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame1000Behaviours);

void BM_EmptyFrameNoBehaviours(benchmark::State& state) {
    kerb::Engine engine;
    for (auto _ : state) engine.frame(1.0 / 60);
}
BENCHMARK(BM_EmptyFrameNoBehaviours);

}  // namespace
