#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour and resumed by the engine once a
// frame (step 5 of the frame order, see engine.hpp).
//
//   Task GameplayScript::LevelComplete() {
//       co_await wait_real_seconds(2);
//       ...
//   }
//   start_coroutine(LevelComplete());

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace kerb {

/// What a suspended sequence waits for.
struct Wait {
    enum class Kind { next_frame, game_seconds, real_seconds, until };
    Kind kind = Kind::next_frame;
    double seconds = 0.0;
    std::function<bool()> condition;
};

/// A timed sequence. Created suspended; `Behaviour::start_coroutine` runs it to its first
/// wait at once and owns it from then on. Move-only.
class Task {
public:
    struct promise_type {
        Wait wait;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // The game does not throw; an escaping exception is a programming error.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    Handle handle_;
};

/// Awaitable that records its wait in the promise of the awaiting sequence.
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};

/// Resume in the next frame.
inline WaitAwaiter next_frame() { return {Wait{Wait::Kind::next_frame, 0.0, {}}}; }
/// Resume once `seconds` of game time (scaled by the time scale) have passed; at least one frame.
inline WaitAwaiter wait_seconds(double seconds) { return {Wait{Wait::Kind::game_seconds, seconds, {}}}; }
/// Resume once `seconds` of real time have passed, whatever the time scale; at least one frame.
inline WaitAwaiter wait_real_seconds(double seconds) { return {Wait{Wait::Kind::real_seconds, seconds, {}}}; }
/// Resume in the first frame, from the next one on, in which `condition` holds.
inline WaitAwaiter wait_until(std::function<bool()> condition) {
    return {Wait{Wait::Kind::until, 0.0, std::move(condition)}};
}

/// Identifies a running sequence, for `Behaviour::stop_coroutine`. 0 is never used.
using CoroutineId = std::uint64_t;

}  // namespace kerb
