#pragma once
// The ads network's callback thread: it runs the events the network raises, one after another
// in the order raised, as a real mobile ads SDK raises its events off the main thread. Where
// the program has no threads (the browser build, compiled without them so that the page needs
// no cross-origin isolation) the same events run inline instead: on the thread that raises
// them, after those raised before them. That is what lockstep already promises (each batch has
// run before the network goes on), so the game sees the same order at the same moments.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kerb {

class CallbackThread {
public:
    /// True where the program can start threads; false in a browser build without them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    static constexpr bool kThreadsAvailable = false;
#else
    static constexpr bool kThreadsAvailable = true;
#endif

    /// `threaded` (default: where the program has threads) runs events on a thread of their
    /// own; otherwise they run inline as `raise` is called.
    explicit CallbackThread(bool threaded = kThreadsAvailable) : threaded_(threaded) {}
    /// Stops the thread after the events already raised have run.
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    /// Queues an event; the thread starts on the first one. Safe from any thread. Inline, the
    /// event runs before this returns, unless it is raised by an event that is running: then
    /// it runs as soon as that one (and those queued before it) have.
    void raise(std::function<void()> event);
    /// Blocks until every event raised so far has run. Call it from outside the thread only.
    /// Inline there is nothing to wait for: every event raised from outside has run.
    void wait_idle();
    /// Runs what is queued, then ends the thread; a later `raise` starts it again.
    void stop();
    /// Events run so far.
    std::uint64_t delivered() const;
    /// Whether events run on a thread of their own.
    bool threaded() const { return threaded_; }

private:
    void run();
    void run_inline(std::unique_lock<std::mutex>& lock);
    void run_front(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
    std::uint64_t raised_ = 0, delivered_ = 0;
    bool stopping_ = false;
    bool closed_ = false;  // being destroyed: nothing more is raised
    const bool threaded_;
    bool running_inline_ = false;  // an inline event is running: what it raises queues behind it
};

}  // namespace kerb
