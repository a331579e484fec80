// Parallel-search entry points. This build searches on one thread whatever the
// "MultiProcessing" option says: the thread pool and split points are not built,
// and these stand-ins keep the start-up and driver calls in place. Nothing here
// creates a thread.
#pragma once

#include <cstdint>

#include "board/position.h"

// Option values that decide how many threads search: "MultiProcessing" and
// "NumCPUs" (1..8, counting the main thread). Set by the shell's setoption.
extern bool multiprocessing;
extern int num_cpus;

// Number of threads that are idle and could help at a split point. Always 0 in
// the single-thread build, so no search ever attempts a split.
extern int idle_count;

// Start-up: would create the thread records, events and locks. Does nothing
// beyond clearing the counters.
void smp_init();

// Search start with "MultiProcessing" on: would copy the root position into the
// main thread's first search slot and wake the workers. Returns the Position the
// search runs on; single-threaded that is the root position itself.
Position& smp_start(Position& root);

// Search end with "MultiProcessing" on: would park the workers. Does nothing.
void smp_end();

// Nodes searched by all threads of the running search (the reports' node count).
uint64_t smp_total_nodes(const Position& root);

// The global search lock around clock reads; a no-op on one thread.
void smp_lock_enter();
void smp_lock_leave();
