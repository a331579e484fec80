// The parallel search's inner state for its tests: the pool's counters, the
// split points and the slots, and the idle threads' spin. Included by the tests
// only; the engine itself has no use for any of it.
#pragma once

#include <cstdint>

// Only named here: the tests include smp/smp.h, which defines them, and
// smp.cpp includes this header.
struct SplitPoint;
struct Position;

// State of the pool, read under smp_lock.
struct SmpCounts {
    int created;        // worker threads running (thread 0 not counted)
    int started;        // threads that have begun, thread 0 included
    int active;         // threads not parked, thread 0 included
    int idle;           // threads inside idle_loop
    int free;           // threads that can be handed work (pool_counts.free)
    uint64_t free_mask; // the same threads, bit t for thread t
    int split_points_in_use;
    int slots_in_use;
    // Of the running (or last) search:
    uint64_t split_attempts; // split calls
    uint64_t splits;         // splits made
    int widest_split;        // most worker slots one split handed out, the master's own included
    uint64_t sleeps;         // waits of idle threads that went to sleep on their event
    uint64_t signals;        // wake-up signals sent to sleeping threads
};
SmpCounts smp_counts();

// The split points (to occupy them all) and a thread's slots.
SplitPoint& smp_split_point(int i);
Position& smp_slot(int thread, int k);

// Microseconds an idle thread spins on its work entry before it sleeps (a
// test may lengthen it, so that a loaded machine cannot decide what the test
// sees).
extern int smp_spin_us;

// Hand-built thread states for the tests of the rules that decide which thread
// a split may take (between searches only; the threads stay parked).
// smp_test_threads: records 0 .. threads - 1 exist (none is started) and the
// rules look at that many, of which the first `splitting` split (the rest are
// root helpers; a search has splitting_threads(threads) of them).
// smp_test_thread_state: thread t with work of its own or none, waiting at the
// top level (waiting_at nullptr) or for the
// workers of master waiting_at, its split at `depth`; its helps mask is set as
// a split sets it. smp_test_park: thread t back as between searches.
// smp_test_available: the split's own test of thread j for a split of thread
// `me` at `depth` (under smp_lock); smp_thread_available (smp.h) is the
// searches' lockless hint over the helps masks.
void smp_test_threads(int threads, int splitting);
void smp_test_thread_state(int t, bool busy, Position* waiting_at, int depth);
void smp_test_park(int t);
bool smp_test_available(int j, int me, int depth);
