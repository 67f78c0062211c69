/*
 * Measures what single reads and writes of the key-value store cost, and what a whole save to disk
 * costs. Most benchmarks build their own store, fill it with the same typical entries and then
 * repeat one call; several also read the allocation counter just before the loop and turn the
 * difference into a per-call figure afterwards. The filling has to come before that reading, or
 * its allocations would be charged to the measured call. Only the save benchmark opens a file.
 */
#include "engine/prefs.hpp"

#include "engine/log.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "alloc_counter.hpp"

namespace {

using kerb::Log;
using kerb::Prefs;

// A store shaped like the game's after some play: its keys and a row of garage entries.
void fill_typical(Prefs& prefs) {
    // These 12 keys, the 2 strings and 3 floats below, 20 car entries and 3 consent entries make
    // 40 keys.
    for (const char* key : {"FirstPlay", "Controls", "level", "UnlockedLevel", "CurrentLevel", "Earning",
                            "TotalEarning", "RateUs", "SelectedMode", "SelectedVehicle", "GDPRShown",
                            "unlockleveladd"}) {
        prefs.set_int(key, 3);
    }
    prefs.set_string("Quality", "High");
    prefs.set_string("1", "1 0");
    prefs.set_float("BusSpeed", 12.5f);
    prefs.set_float("JoyStickValX", 0.25f);
    prefs.set_float("JoyStickValY", -0.5f);
    for (int n = 0; n < 10; ++n) {
        prefs.set_int("car" + std::to_string(n), n % 2);
        prefs.set_int("car" + std::to_string(n) + "adsShown", n % 3);
    }
    for (int n = 0; n < 3; ++n) prefs.set_string("GDPR_consent_" + std::to_string(n), "granted");
}

// Call it after the loop, with the count read just before it. The result is an average, so one
// stray allocation in a million iterations shows as 0.000001, not as 1.
void report_allocations(benchmark::State& state, long long before) {
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_SetIntExisting(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    std::int32_t v = 0;
    const long long before = g_allocations.load();
    // The value rises each time, so a write never stores what is already there.
    for (auto _ : state) prefs.set_int("TotalEarning", ++v);
    report_allocations(state, before);
}
BENCHMARK(BM_SetIntExisting);

void BM_SetFloatExisting(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    float v = 0.0f;
    const long long before = g_allocations.load();
    for (auto _ : state) prefs.set_float("BusSpeed", v += 0.001f);
    report_allocations(state, before);
}
BENCHMARK(BM_SetFloatExisting);

void BM_SetStringExisting(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    bool flip = false;
    const long long before = g_allocations.load();
    // Alternates between two values, so that from the second write on each one changes the entry.
    for (auto _ : state) prefs.set_string("Quality", (flip = !flip) ? "High" : "Low");
    report_allocations(state, before);
}
BENCHMARK(BM_SetStringExisting);

// Each iteration adds a batch of new keys to an emptied store; the per-key cost is items/s.
void BM_SetIntNewKey(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    std::vector<std::string> keys;
    // The key strings are built up front, to keep that work out of the timed loop.
    for (int i = 0; i < 256; ++i) keys.push_back("car" + std::to_string(i) + "adsShown");
    for (auto _ : state) {
        state.PauseTiming();
        // Without emptying the store, each iteration after the first would overwrite keys instead
        // of adding them.
        prefs.delete_all();
        state.ResumeTiming();
        for (const auto& key : keys) prefs.set_int(key, 1);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_SetIntNewKey);

void BM_GetIntPresent(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    const long long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(prefs.get_int("SelectedVehicle", 1));
    report_allocations(state, before);
}
BENCHMARK(BM_GetIntPresent);

void BM_GetIntOfAString(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    // Replaces the integer that fill_typical stored under this key, so the loop asks for an
    // integer where a string is held.
    prefs.set_string("Controls", "TouchScreen");
    for (auto _ : state) benchmark::DoNotOptimize(prefs.get_int("Controls", 2));
}
BENCHMARK(BM_GetIntOfAString);

void BM_GetFloatPresent(benchmark::State& state) {
    Log log;
    Prefs prefs(log);
    fill_typical(prefs);
    for (auto _ : state) benchmark::DoNotOptimize(prefs.get_float("BusSpeed"));
}
BENCHMARK(BM_GetFloatPresent);

// A whole save of a typical store (about 40 keys): encode, write, fsync, rename, directory
// fsync. Dominated by the file system's fsync; this is what a save costs once a second.
void BM_SaveTypicalStore(benchmark::State& state) {
    // The process id keeps two runs at the same time from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kerb-prefs-bench-" + std::to_string(::getpid()));
    Log log;
    {
        // The inner block ends the store's life before the directory is removed, so nothing it
        // does on destruction can come after that.
        Prefs prefs(log);
        prefs.open(dir / "prefs.dat");
        fill_typical(prefs);
        float v = 0.0f;
        for (auto _ : state) {
            // Changes an entry before each save, so that every save has new content to write.
            prefs.set_float("BusSpeed", v += 1.0f);
            if (!prefs.save()) state.SkipWithError("save failed");
        }
        state.counters["keys"] = static_cast<double>(prefs.entries().size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveTypicalStore)->Unit(benchmark::kMicrosecond);

}  // namespace
