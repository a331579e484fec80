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
    int created;  // worker threads running (thread 0 not counted)
    int started;  // threads that have begun, thread 0 included
    int active;   // threads not parked, thread 0 included
    int idle;     // threads inside idle_loop
    int free;     // threads that can be handed work (free_threads)
    int split_points_in_use;
    int slots_in_use;
    // Of the running (or last) search:
    uint64_t split_attempts; // split calls
    uint64_t splits;         // splits made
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
