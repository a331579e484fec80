// The parallel search: search threads, their Position slots and wake-up
// events, the split points, and the counters that tie them together.
//
// Thread 0 is the engine's main thread; it runs the root iteration, and it
// alone polls the clock and the input and prints. Threads 1 .. num_cpus - 1
// are created at the first search with "MultiProcessing" on and live until the
// process ends; between searches they sleep (parked). During a search they do
// nothing but work at split points (past eight threads, the threads beyond the
// first eight search the root on their own instead: see splitting_threads): a
// node that has searched its first move may hand its remaining moves to the
// idle threads (young brothers wait). The
// node's thread becomes the master: it copies its position into a free slot
// of every idle thread (its own included), all of them take moves from the
// node's move picker under the split point's lock, and the master waits until
// every worker is done, meanwhile helping at split points of those workers,
// or at split points two plies shallower than its own (larger work could hold
// it long after its own node is done). An idle thread spins on its work entry, yielding its processor
// every few rounds, and sleeps on its event after a while without work.
//
// Locks: smp_lock, and one lock per split point, taken in that order when
// both are needed. A thread takes the work handed to it without a lock (the
// entry is set with release order after the slot is filled, and only the
// thread itself clears it). The counters, the work and park entries, the slots' links
// (parent, workers, worker_count, split_point) and a split point's allocation
// change only under smp_lock, and stop_tree walks the links under it; a split
// point's lock alone guards its other fields and its picker. The searches
// themselves take no lock. (A lock per slot would add nothing: every change of
// a slot's links is made under smp_lock anyway.)
//
// A search is stopped only through the `stop` flags of the slots (stop_tree);
// every search function tests its own slot's flag after each child and
// unwinds through its normal unmakes.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "platform/relaxed.h"
#include "platform/threads.h"

struct MovePicker;

// Option values that decide how many threads search: "MultiProcessing" and
// "NumCPUs" / "Threads" (1 .. MAX_THREADS, counting the main thread). Set by
// the shell's setoption between searches.
extern bool multiprocessing;
extern int num_cpus;

constexpr int SLOTS_PER_THREAD = 8;
// Split points: 16, as many as eight threads had, or two per thread when more
// threads search (a search uses the first max(16, 2 * threads)).
constexpr int SPLIT_POINT_COUNT = 2 * MAX_THREADS > 16 ? 2 * MAX_THREADS : 16;
inline int split_points_for(int threads) { return 2 * threads > 16 ? 2 * threads : 16; }

// Most threads one split point takes, its master included: every available
// thread while the search has up to eight, eight once it has more. A node has
// some thirty moves after its first, and a split point whose threads outnumber
// the moves worth sharing only keeps them waiting for its last move; eight
// threads per split point is what every measured search so far ran, and the
// threads it leaves free take the splits that follow (Glaurung, with up to
// eight threads, lets a split point take five). Past eight threads only eight
// split (splitting_threads), so the cap binds there only when root helpers
// that ran out of depths have joined the idle threads.
constexpr int SPLIT_POINT_MAX_THREADS = 8;
inline int split_point_threads(int threads) {
    return threads < SPLIT_POINT_MAX_THREADS ? threads : SPLIT_POINT_MAX_THREADS;
}

// Threads that share nodes at split points: every thread of a search with up
// to eight, the first eight of a larger one. The threads past them are root
// helpers: each searches the root position on its own, deeper and deeper,
// sharing only the transposition table with the others, and never splits or
// takes work at a split point (measured at 12 and 14 threads: more threads at
// the split points searched mostly nodes that one thread would not need).
constexpr int SPLITTING_THREADS_MAX = 8;
inline int splitting_threads(int threads) {
    return threads < SPLITTING_THREADS_MAX ? threads : SPLITTING_THREADS_MAX;
}

// Node types of a split point.
enum SplitNodeType : int { NODE_PV = 1, NODE_ALL = 2, NODE_CUT = 3 };

// On cache lines of its own: its lock and fields are taken by its workers at
// every move, and neighbouring split points belong to other workers.
struct alignas(64) SplitPoint {
    int alpha;       // PV: raised by workers that find a better move; cut and all: beta
    int beta;        // the node's beta
    int depth;       // half-plies
    int node_type;   // SplitNodeType
    int value;       // PV: from alpha, raised with it; otherwise beta - 1; beta on a fail high
    int cutoff_move; // the move that failed high
    int best_move;   // PV: the move that last raised alpha
    int active;      // workers inside the move loop
    int count;       // cut and all: the node's move count, as its own loop keeps it; each taken move adds one
    MovePicker* picker; // the master node's picker, shared
    // A worker failed high: no more moves are taken. Read without the lock by
    // the PV loop between its two searches of a move.
    Relaxed<uint8_t> cutoff;
    bool in_use; // allocated (under smp_lock)
    Lock lock;   // guards the fields above and the picker
};

// The pool's counters that every node which may split reads. They change at
// every hand-out and every return of a worker, so they sit on a cache line of
// their own: beside them the linker had placed the capture-order table, which
// every capture generation reads, and each change sent that line back to
// memory in every other thread (false sharing). Changed under smp_lock (idle
// also where a thread takes its work), read by the searches without it.
struct alignas(64) PoolCounts {
    // Threads inside idle_loop (waiting for work or for their workers): a
    // split is worth attempting only when it is above 0.
    Relaxed<int> idle;
    // Threads whose work entry is empty: they can be handed work now. A thread
    // that has been handed work stays inside idle_loop (and counted in idle)
    // until it wakes up, so idle alone over-counts the threads a split can take.
    Relaxed<int> free;
    Relaxed<uint64_t> free_mask; // the same threads, bit t for thread t
};
extern PoolCounts pool_counts;

// Some thread with an empty work entry would take work from a split of thread
// `me` at `depth` (read without the lock: a hint that split() checks again).
bool smp_thread_available(int me, int depth);

// The split-attempt test of the searches: cheap, and false whenever the search
// runs on one thread. A node attempts one split at most, so it waits for a
// thread that can really be taken by its own thread, not one that is only
// still waking up or a master that waits for other threads.
inline bool smp_split_possible(const Position& pos, int depth) {
    return pool_counts.idle > 0 && pool_counts.free > 0 && multiprocessing &&
           smp_thread_available(int(pos.thread_index), depth);
}

// Start-up, once: the slots with their state stacks and locks, the events, the
// split points. `search_split_point` is what a thread runs on a worker slot it
// has been given, `search_helper` what a root helper runs on its copy of the
// root (the search installs both: search/search.h).
void smp_init(void (*search_split_point)(Position& worker), void (*search_helper)(Position& root_copy));

// Search start with "MultiProcessing" on: creates the threads that do not exist
// yet (1 .. num_cpus - 1), wakes the parked ones and waits until they are idle,
// copies the root position into slot 0 of thread 0 and returns that slot, on
// which the search then runs. The root helpers (the threads past
// splitting_threads) are each handed a copy of that slot and set off. A thread
// that cannot be created is reported in one message (smp_message_hook) and the
// search goes on without it.
Position& smp_start(Position& root);

// A search that runs on the root position itself, on the main thread alone
// ("MultiProcessing" off, or a budget too short to share): returns root. The
// worker threads stay parked.
Position& smp_alone(Position& root);

// Search end with "MultiProcessing" on: stops every slot, parks every worker
// thread and returns once all of them are parked (active_count is 1); frees
// every slot and split point.
void smp_end();

// Ends the running parallel search (stop, a time limit): stop_tree from the
// root slot and the root helpers' slots. Does nothing when no parallel search
// runs.
void smp_stop_search();

// The split attempt of a PV, cut or all node (P is the node's Position, mp its
// picker after at least one move). False when no split could be set up (no idle
// thread, no free split point, P stopped): the node goes on alone. True when
// the split ran: every remaining move has been searched and `value` is the
// split point's result.
// `count` is the node's move count so far (cut and all nodes: the moves tried,
// pruned or skipped, which its pruning and reductions read; PV nodes: 0).
bool split(Position& P, MovePicker& mp, int depth, int beta, int alpha, int node_type, int count, int& value);

// After a fail high at W's split point: stops every other worker of W's master
// (unless W itself was stopped meanwhile).
void stop_sibling_workers(Position& W);

// Nodes searched by all threads of the running search (the reports' count):
// the sum over the slots of the search's threads after smp_start, else (after
// smp_alone) the root position's own count.
uint64_t smp_total_nodes(const Position& root);

// The global lock, also held around every clock read of a search.
void smp_lock_enter();
void smp_lock_leave();

// Where a thread-creation failure is reported (the shell prints it as an
// "info string" line). Default: nowhere.
extern void (*smp_message_hook)(const char* text);

// What the main thread calls every couple of milliseconds while it waits for
// the workers of its split point (the shell installs its clock and input
// poll). Default: nothing.
extern void (*smp_poll_hook)(Position& pos);

// How threads are created; tests replace it to simulate a failure.
extern bool (*smp_create_thread)(void (*fn)(int), int arg);
