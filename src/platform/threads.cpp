// The thread layer. This file is built with exceptions enabled, the only one:
// std::thread reports a failed creation by throwing, and the engine wants a
// return value instead.
#include "platform/threads.h"

#include <chrono>
#include <system_error>
#include <thread>

void Event::set() {
    {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void Event::reset() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = false;
}

void Event::wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return signalled_; });
    signalled_ = false;
}

bool Event::wait_for(int ms) {
    std::unique_lock<std::mutex> g(m_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

bool start_thread(void (*fn)(int), int arg) {
    try {
        std::thread t(fn, arg);
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void run_on_threads(void (*fn)(int), int count) {
    std::thread threads[RUN_THREADS_MAX];
    if (count > RUN_THREADS_MAX) count = RUN_THREADS_MAX;
    for (int i = 1; i < count; i++) {
        try {
            threads[i] = std::thread(fn, i);
        } catch (const std::system_error&) {
            fn(i);
        }
    }
    if (count > 0) fn(0);
    for (int i = 1; i < count; i++)
        if (threads[i].joinable()) threads[i].join();
}
