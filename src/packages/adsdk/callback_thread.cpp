#include "packages/adsdk/callback_thread.hpp"

namespace kerb {

CallbackThread::~CallbackThread() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    stop();
}

void CallbackThread::raise(std::function<void()> event) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(event));
    ++raised_;
    if (!threaded_) return run_inline(lock);
    // While a stop is joining the old thread, that thread still runs what is queued.
    if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void CallbackThread::wait_idle() {
    if (!threaded_) return;
    std::unique_lock lock(mutex_);
    if (thread_.get_id() == std::this_thread::get_id()) return;  // an event waiting for itself
    idle_.wait(lock, [this] { return delivered_ == raised_; });
}

void CallbackThread::stop() {
    if (!threaded_) return;  // inline, nothing is ever left queued
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ending = std::move(thread_);
    }
    wake_.notify_one();
    if (ending.joinable()) ending.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    // Raised after the old thread had emptied its queue: a new thread runs it.
    if (!queue_.empty() && !closed_) thread_ = std::thread([this] { run(); });
}

std::uint64_t CallbackThread::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void CallbackThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to run
        run_front(lock);
    }
}

void CallbackThread::run_inline(std::unique_lock<std::mutex>& lock) {
    // An event raised by a running one waits its turn, as it would behind it on the thread.
    if (running_inline_) return;
    running_inline_ = true;
    while (!queue_.empty()) run_front(lock);
    running_inline_ = false;
}

void CallbackThread::run_front(std::unique_lock<std::mutex>& lock) {
    std::function<void()> event = std::move(queue_.front());
    queue_.pop_front();
    // The event runs unlocked: it may raise more, or post to the main thread.
    lock.unlock();
    if (event) event();
    event = nullptr;
    lock.lock();
    ++delivered_;
    idle_.notify_all();
}

}  // namespace kerb
