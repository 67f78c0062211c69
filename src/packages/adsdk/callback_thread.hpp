#pragma once
// The ads network's callback thread: it runs the events the network raises, one after another
// in the order raised, as a real mobile ads SDK raises its events off the main thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kerb {

class CallbackThread {
public:
    CallbackThread() = default;
    /// Stops the thread after the events already raised have run.
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    /// Queues an event; the thread starts on the first one. Safe from any thread.
    void raise(std::function<void()> event);
    /// Blocks until every event raised so far has run. Call it from outside the thread only.
    void wait_idle();
    /// Runs what is queued, then ends the thread; a later `raise` starts it again.
    void stop();
    /// Events run so far.
    std::uint64_t delivered() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
    std::uint64_t raised_ = 0, delivered_ = 0;
    bool stopping_ = false;
    bool closed_ = false;  // being destroyed: nothing more is raised
};

}  // namespace kerb
