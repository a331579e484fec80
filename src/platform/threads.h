// Threads, locks and wake-up events for the parallel search, on the standard
// library (std::thread, std::mutex, std::condition_variable).
#pragma once

#include <condition_variable>
#include <mutex>

// A plain mutual-exclusion lock. Not recursive: a thread never takes a lock it
// already holds.
class Lock {
public:
    void enter() { m_.lock(); }
    void leave() { m_.unlock(); }

private:
    std::mutex m_;
};

// Holds a Lock for the life of a scope.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.enter(); }
    ~LockGuard() { lock_.leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

// An auto-reset event: set() signals it and wakes one waiter (or the next
// thread to wait, if none waits yet); a successful wait takes the signal back.
// A signal is never lost: set() before wait() makes that wait return at once.
class Event {
public:
    void set();
    void reset();
    // Waits for a signal without limit.
    void wait();
    // Waits at most `ms` milliseconds; true if the signal came.
    bool wait_for(int ms);

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// A short pause for a thread that busy-waits (the processor's spin-wait hint).
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Starts a detached thread running fn(arg). False if the system would not
// create it (nothing runs then).
bool start_thread(void (*fn)(int), int arg);

// Runs fn(0) on the calling thread and fn(1) ... fn(count - 1) each on a thread
// started for it (on the caller instead where the system would not create
// one), and returns when all have finished, their threads ended. At most
// RUN_THREADS_MAX calls.
constexpr int RUN_THREADS_MAX = 64;
void run_on_threads(void (*fn)(int), int count);
