// The rewind's cost: recording one pose a frame, playing the record back, and the memory of a
// record as long as a level lasts.
//
// Goals: under 1 µs a frame recording or rewinding; under 1 MB for a 5-minute record (60
// frames a second); no allocation in a frame of the first minute.

#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.hpp"
#include "engine/engine.hpp"
#include "game/install.hpp"
#include "game/route/time_lord.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr std::size_t kFiveMinutes = 5 * 60 * 60;

// A scene of the rewind and a moving target, started; nullptr (and the benchmark skipped with
// the reason) when it could not be made.
kerb::TimeLord* rewind_scene(kerb::Engine& e, benchmark::State& state) {
    kerb::install_game(e);
    e.register_scene("Rewind", [](kerb::Engine& en, kerb::Scene&, std::string&) {
        kerb::GameObject& bus = en.create_object("Bus");
        en.create_object("TimeLord").add_component<kerb::TimeLord>().target = kerb::ref(&bus);
        return true;
    });
    kerb::TimeLord* lord = nullptr;
    if (e.load_scene_now("Rewind")) {
        e.frame(kFrame);
        lord = e.find_object_of_type<kerb::TimeLord>();
    }
    if (!lord) state.SkipWithError("the rewind scene did not load");
    return lord;
}

// One frame of recording as the frame loop runs it, the target a little further on each time.
void BM_RecordFrame(benchmark::State& state) {
    kerb::Engine e;
    kerb::TimeLord* lord = rewind_scene(e, state);
    if (!lord) return;
    kerb::Transform& bus = lord->recorded_object()->transform();
    std::size_t frames = 0;
    long long allocations = 0;
    for (auto _ : state) {
        bus.set_position({0.0f, 0.2f, static_cast<float>(frames) * 0.3f});
        const long long before = g_allocations.load();
        lord->update();
        allocations += g_allocations.load() - before;
        // A checkpoint a minute, as a level's route has them.
        if (++frames % 3600 == 0) {
            state.PauseTiming();
            lord->ClearTargetMovements();
            state.ResumeTiming();
        }
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
}
BENCHMARK(BM_RecordFrame);

// One displayed frame of a rewind of a 5-minute record: the pose set, the sequence resumed by
// the frame loop (a frame of an otherwise empty scene).
void BM_RewindFrame(benchmark::State& state) {
    kerb::Engine e;
    kerb::TimeLord* lord = rewind_scene(e, state);
    if (!lord) return;
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (!lord->rewinding()) {
            state.PauseTiming();
            for (std::size_t i = 0; i < kFiveMinutes; ++i) lord->RecordTargetsMovementForSeconds(lord->recorded_object());
            lord->startReverse();
            state.ResumeTiming();
        }
        e.frame(kFrame);
        ++frames;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_RewindFrame);

// The same frame loop with no rewind playing: what BM_RewindFrame costs beyond the rewind.
void BM_EmptyFrame(benchmark::State& state) {
    kerb::Engine e;
    kerb::TimeLord* lord = rewind_scene(e, state);
    if (!lord) return;
    lord->recordMoment = false;
    for (auto _ : state) e.frame(kFrame);
}
BENCHMARK(BM_EmptyFrame);

// The records' memory after five minutes of driving without a checkpoint (the longest record
// a level keeps), and after a checkpoint then another five minutes.
void BM_FiveMinuteRecordMemory(benchmark::State& state) {
    std::size_t bytes = 0, after_checkpoint = 0;
    for (auto _ : state) {
        kerb::Engine e;
        kerb::TimeLord* lord = rewind_scene(e, state);
        if (!lord) return;
        kerb::Transform& bus = lord->recorded_object()->transform();
        for (std::size_t i = 0; i < kFiveMinutes; ++i) {
            bus.set_position({0.0f, 0.2f, static_cast<float>(i)});
            lord->update();
        }
        bytes = lord->reserved_bytes();
        lord->ClearTargetMovements();
        for (std::size_t i = 0; i < kFiveMinutes; ++i) lord->update();
        after_checkpoint = lord->reserved_bytes();
        if (lord->getTargetsrotation().size() != kFiveMinutes) {
            state.SkipWithError("the rotation record did not follow the positions");
            return;
        }
    }
    state.counters["record_kb"] = static_cast<double>(bytes) / 1024.0;
    state.counters["record_kb_after_checkpoint"] = static_cast<double>(after_checkpoint) / 1024.0;
    if (bytes > 1024 * 1024 || after_checkpoint > 1024 * 1024) state.SkipWithError("a 5-minute record takes more than 1 MB");
}
BENCHMARK(BM_FiveMinuteRecordMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
