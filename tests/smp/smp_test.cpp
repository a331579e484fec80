// The parallel search's thread pool and split points: one thread creates none
// and never splits; threads parked after each search; raising the count brings
// new threads in; a thread that cannot be created is left out; how an idle
// thread is reached (spinning or asleep) and that parked threads use no
// processor; the split point's own rules.
//
// The worker threads of a process live until it ends, so each test checks what
// its own searches change and holds in any order (--gtest_shuffle). Nothing
// here depends on real parallel speed: the checks are on results, table
// entries and the pool's counters, which are the same on one core.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "search/nonpv.h"
#include "platform/platform.h"
#include "search/search_fixture.h"
#include "smp/smp.h"
#include "smp/test_access.h"

using namespace search_test;

namespace {

// A middlegame with enough moves that a split point has work for two threads.
constexpr const char* MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// The engine on `threads` threads.
void use_threads(int threads) {
    start();
    num_cpus = threads;
}

// A whole "go" with "MultiProcessing" on (or off) on the middlegame.
void parallel_go(const char* go_line, bool on = true) {
    set_position(std::string("fen ") + MIDDLEGAME);
    multiprocessing = on;
    go_command(root_position, go_line);
    run_search(root_position);
}

// The parallel search's root slot for `fen`, made ready as the driver leaves
// it before its first iteration: the caller calls searches on it, then smp_end.
Position& parallel_root(const char* fen) {
    Position& root = set_position(std::string("fen ") + fen);
    multiprocessing = true;
    no_time_limit = false;
    prepare_search_root(root);
    hash_next_generation();
    Position& S = smp_start(root);
    evaluate(S);
    return S;
}

// A depth-16 cut node with bound beta on S that has searched its first move
// alone shares the rest: true when the split ran, with its value. The picker
// lives on until the split returns, as the node's own would.
bool split_cut_node_after_first_move(Position& S, int beta, int& value) {
    MovePicker mp{};
    mp.stage = PICK_HASH;
    next_move_white(S, mp);
    return split(S, mp, 16, beta, beta, NODE_CUT, 1, value);
}

// The entry of the main table for the key, or nullptr.
const HashEntry* entry_for(uint64_t key) {
    const HashEntry* e = hash_bucket(key);
    for (int i = 0; i < HASH_BUCKET_SIZE; i++)
        if (e[i].lock == hash_lock(key)) return e + i;
    return nullptr;
}

std::vector<std::string> messages;
void keep_message(const char* text) { messages.emplace_back(text); }

// Threads of the last two indices cannot be created (none of the other tests
// asks for them, so they are not running yet whatever the order of the tests).
bool fail_last_two(void (*fn)(int), int arg) { return arg < MAX_THREADS - 2 && start_thread(fn, arg); }

} // namespace

TEST(Threads, OneThreadCreatesNoneAndNeverSplits) {
    use_threads(1);
    const int created = smp_counts().created; // threads earlier tests left
    parallel_go("go depth 9");
    const SmpCounts c = smp_counts();
    EXPECT_EQ(c.created, created);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.idle, 0);
    EXPECT_EQ(c.split_attempts, 0u);
    EXPECT_EQ(c.splits, 0u);
    EXPECT_NE(root_best_move, 0);
}

TEST(Threads, ParkedAfterEverySearch) {
    use_threads(2);
    const int created = std::max(smp_counts().created, 1);
    parallel_go("go depth 10");
    SmpCounts c = smp_counts();
    EXPECT_GT(c.splits, 0u); // the worker had work
    EXPECT_EQ(c.created, created);
    EXPECT_EQ(c.started, created + 1);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.idle, 0);
    EXPECT_EQ(c.free, 0);
    EXPECT_EQ(c.free_mask, 0u);
    EXPECT_EQ(c.split_points_in_use, 0);
    EXPECT_EQ(c.slots_in_use, 0);
    EXPECT_EQ(root_depth, 20);
    EXPECT_NE(root_best_move, 0);

    // Without "MultiProcessing" the root position itself is searched and the
    // thread stays parked.
    const uint64_t slot_nodes = smp_slot(0, 0).nodes;
    parallel_go("go depth 8", false);
    EXPECT_GT(root_position.nodes, 0u);
    EXPECT_EQ(smp_slot(0, 0).nodes, slot_nodes);
    c = smp_counts();
    EXPECT_EQ(c.created, created);
    EXPECT_EQ(c.active, 1);

    // Nor does a search with a budget of a few milliseconds wake it, and the
    // reports then count the root position's nodes.
    parallel_go("go movetime 20");
    EXPECT_GT(root_position.nodes, 0u);
    EXPECT_EQ(smp_slot(0, 0).nodes, slot_nodes);
    EXPECT_EQ(smp_total_nodes(root_position), root_position.nodes);
    EXPECT_EQ(smp_counts().active, 1);
}

TEST(Threads, RaisedCountBringsNewThreadsIntoTheNextSearch) {
    use_threads(4);
    Position& S = parallel_root(MIDDLEGAME);
    SmpCounts c = smp_counts();
    EXPECT_GE(c.created, 3);
    EXPECT_EQ(c.active, 4);
    EXPECT_EQ(c.idle, 3); // every worker waits in its idle loop, ready for work
    EXPECT_EQ(c.free, 3);
    EXPECT_EQ(c.free_mask, 0b1110u);
    EXPECT_EQ(S.thread_index, 0u);
    search_pv_white(S, -VALUE_MATE, VALUE_MATE, 16, false);
    smp_end();
    c = smp_counts();
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.idle, 0);
    EXPECT_EQ(c.free, 0);

    // A lower count leaves the threads above it parked.
    use_threads(2);
    parallel_root(MIDDLEGAME);
    EXPECT_EQ(smp_counts().active, 2);
    smp_end();
    EXPECT_EQ(smp_counts().active, 1);
}

// Past eight threads the threads beyond the first eight search the root on
// their own: each one searches (its nodes count in the search's total), the
// splits take none of them, and all are parked again after the search.
TEST(Threads, ThreadsPastEightSearchTheRootOnTheirOwn) {
    if (MAX_THREADS < 12) GTEST_SKIP() << "a build with fewer than 12 threads";
    use_threads(12);
    hash_clear();
    parallel_go("go depth 12");
    const SmpCounts c = smp_counts();
    EXPECT_GT(c.splits, 0u);
    EXPECT_LE(c.widest_split, 8);
    uint64_t total = 0;
    for (int t = 0; t < 12; t++) {
        uint64_t nodes = 0;
        for (int k = 0; k < SLOTS_PER_THREAD; k++) nodes += smp_slot(t, k).nodes;
        if (t >= 8) {
            EXPECT_GT(nodes, 0u) << "helper " << t;
        }
        total += nodes;
    }
    EXPECT_EQ(smp_total_nodes(root_position), total);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.idle, 0);
    EXPECT_EQ(c.slots_in_use, 0);
    EXPECT_EQ(root_depth, 24);
    EXPECT_NE(root_best_move, 0);
}

TEST(Threads, ThreadThatCannotStartIsLeftOut) {
    use_threads(MAX_THREADS);
    smp_create_thread = fail_last_two;
    void (*hook)(const char*) = smp_message_hook;
    smp_message_hook = keep_message;
    messages.clear();
    parallel_go("go depth 10");
    smp_create_thread = start_thread;
    smp_message_hook = hook;
    // (Beside the note of more threads than processors, on a small machine.)
    std::erase_if(messages, [](const std::string& m) { return m.find("take turns") != std::string::npos; });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "2 search threads could not be started; searching with " + std::to_string(MAX_THREADS - 2));
    const SmpCounts c = smp_counts();
    EXPECT_EQ(c.created, MAX_THREADS - 3);
    EXPECT_EQ(c.active, 1);
    EXPECT_NE(root_best_move, 0);
}

// More threads than the processors of the affinity mask run, and the first
// search after the count changed says so in one message; the next with the
// same count says nothing.
TEST(Threads, MoreThreadsThanProcessorsAreSaidOnceForEachCount) {
    const int processors = usable_processor_count();
    if (processors + 2 > MAX_THREADS) GTEST_SKIP() << "as many processors as threads";
    struct Case {
        int threads;
        size_t messages;
    };
    const Case cases[] = {{processors, 0}, {processors + 1, 1}, {processors + 1, 0},
                          {processors, 0}, {processors + 1, 1}, {processors + 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        use_threads(c.threads);
        void (*hook)(const char*) = smp_message_hook;
        smp_message_hook = keep_message;
        messages.clear();
        parallel_go("go depth 6");
        smp_message_hook = hook;
        ASSERT_EQ(messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(messages[0],
                      std::to_string(c.threads) + " search threads on " + std::to_string(processors) +
                          (processors == 1 ? " processor" : " processors") + ": the threads take turns");
        }
        EXPECT_EQ(smp_counts().active, 1);
    }
}

// A split hands the work to an idle worker: one that spins on its work entry
// takes it without a signal, one that sleeps is woken by its event. Spinning
// needs a processor for each thread; the spin is lengthened so that a loaded
// machine cannot send the worker to sleep before the split comes.
TEST(Threads, SpinningWorkerTakesWorkWithoutTheEventSleepingOneIsWoken) {
    if (usable_processor_count() < 2) GTEST_SKIP() << "one processor: idle threads never spin";
    const int spin_us = smp_spin_us;
    for (bool spinning : {true, false}) {
        SCOPED_TRACE(spinning);
        smp_spin_us = spinning ? 10000000 : 0;
        use_threads(2);
        hash_clear();
        Position& S = parallel_root(MIDDLEGAME);
        if (!spinning) {
            // Wait (at most 10 s) until the worker sleeps.
            for (int i = 0; i < 10000 && smp_counts().sleeps == 0; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(smp_counts().sleeps, 1u);
        }
        int value = 0;
        EXPECT_TRUE(split_cut_node_after_first_move(S, 600, value));
        EXPECT_EQ(value, 599);
        // split returns once both workers have come and gone: the worker
        // took its slot.
        const SmpCounts c = smp_counts();
        EXPECT_EQ(c.splits, 1u);
        if (spinning) {
            EXPECT_EQ(c.sleeps, 0u);
            EXPECT_EQ(c.signals, 0u);
        } else {
            EXPECT_GE(c.signals, 1u);
        }
        smp_end();
    }
    smp_spin_us = spin_us;
}

// Between searches every worker sleeps: the process uses next to no processor
// time while nothing is searched (four spinning threads would use two seconds
// of it in half a second).
TEST(Threads, ParkedThreadsUseNoProcessor) {
    use_threads(4);
    parallel_go("go depth 10");
    EXPECT_EQ(smp_counts().active, 1);
    const int64_t before = process_clock_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(process_clock_ms() - before, 50);
}

// Which thread a split of thread `me` at `depth` may take: one without work,
// either idle at the top level or waiting at its own split point, and then
// only for one of its own workers or for work at least four half-plies
// shallower than its split. The split's own test under the lock and the
// searches' lockless hint over the helps masks agree on every state, the
// threads of the last indices (bit 63 of the masks) included.
TEST(Split, WhichThreadsASplitMayTake) {
    static Position master{}; // a waiting thread's split node; its workers below
    static Position worker_slot{};
    struct Case {
        const char* what;
        int j, me;
        bool busy;
        int waiting_depth; // 0: at the top level
        int worker;        // the thread working for j's split node, or -1
        int depth;
        bool available;
    };
    const Case cases[] = {
        {"idle at the top level", 5, 0, false, 0, -1, 30, true},
        {"at the top level with work", 5, 0, true, 0, -1, 30, false},
        {"waiting, for its own worker, deeper", 5, 2, false, 20, 2, 30, true},
        {"waiting, for its own worker, shallower", 5, 2, false, 20, 2, 10, true},
        {"waiting, other work four half-plies shallower", 5, 2, false, 20, 3, 16, true},
        {"waiting, other work three half-plies shallower", 5, 2, false, 20, 3, 17, false},
        {"waiting, other work as deep", 5, 2, false, 20, 3, 20, false},
        {"waiting, other work far deeper", 5, 2, false, 20, 3, 40, false},
        {"waiting, but with work already", 5, 2, true, 20, 2, 10, false},
        {"last thread idle at the top level", MAX_THREADS - 1, MAX_THREADS - 2, false, 0, -1, 30, true},
        {"waiting, for its last-index worker", MAX_THREADS - 2, MAX_THREADS - 1, false, 20, MAX_THREADS - 1,
         30, true},
        {"waiting for the last index, asked by bit 31", 1, 31, false, 20, MAX_THREADS - 1, 30, false},
    };
    if (MAX_THREADS < 32) GTEST_SKIP() << "a build with fewer than 32 threads";
    start();
    smp_test_threads(MAX_THREADS, MAX_THREADS); // every thread splits: the masks' last bits are reached
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Position*& w : master.workers) w = nullptr;
        if (c.worker >= 0) master.workers[c.worker] = &worker_slot;
        smp_test_thread_state(c.j, c.busy, c.waiting_depth ? &master : nullptr, c.waiting_depth);
        EXPECT_EQ(smp_test_available(c.j, c.me, c.depth), c.available);
        EXPECT_EQ(smp_thread_available(c.me, c.depth), c.available); // every other thread is parked
        smp_test_park(c.j);
    }
    // Parked threads are never available.
    EXPECT_FALSE(smp_thread_available(0, 30));
    EXPECT_FALSE(smp_test_available(MAX_THREADS - 1, 0, 30));

    // The root helpers of a search with more than eight threads never split:
    // an idle thread is there for the eight that do, not for them.
    ASSERT_EQ(splitting_threads(12), 8);
    smp_test_threads(12, splitting_threads(12));
    smp_test_thread_state(10, false, nullptr, 0); // a helper out of depths, idle
    for (int me : {0, 7}) EXPECT_TRUE(smp_thread_available(me, 30)) << me;
    for (int me : {8, 9, 11}) EXPECT_FALSE(smp_thread_available(me, 30)) << me;
    smp_test_park(10);
    smp_test_threads(1, 1);
}

// A split takes every available thread while the search has up to eight; past
// eight threads the first eight share the split points and the others search
// the root on their own, so a split takes eight at most (its master's own
// slot included).
TEST(Split, ThreadsOneSplitPointTakes) {
    struct Case {
        int threads;
        int workers;
    };
    const Case cases[] = {{2, 2}, {5, 5}, {8, 8}, {9, 8}, {16, 8}, {24, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        if (c.threads > MAX_THREADS) continue;
        use_threads(c.threads);
        hash_clear();
        Position& S = parallel_root(MIDDLEGAME);
        ASSERT_EQ(smp_counts().free, splitting_threads(c.threads) - 1);
        int value = 0;
        EXPECT_TRUE(split_cut_node_after_first_move(S, 600, value));
        const SmpCounts counts = smp_counts();
        EXPECT_GE(counts.splits, 1u);
        EXPECT_EQ(counts.widest_split, c.workers);
        smp_end();
    }
}

// The workers of a split prune and reduce by the node's move count as its own
// loop would: the count the node passes on grows by one with every move taken
// from the shared picker (a node that fails low takes them all).
TEST(Split, MoveCountCarriedOnThroughTheSharedPicker) {
    use_threads(2);
    hash_clear();
    Position& S = parallel_root(MIDDLEGAME);
    MovePicker all{};
    all.stage = PICK_HASH;
    int moves = 0;
    while (next_move_white(S, all)) moves++;
    int value = 0;
    EXPECT_TRUE(split_cut_node_after_first_move(S, 600, value));
    EXPECT_EQ(value, 599);
    EXPECT_EQ(smp_split_point(0).count, moves);
    smp_end();
}

// A cut node at depth 16 shares its remaining moves after the first: the
// result is beta - 1 with an upper bound marked as a cut node's, or beta with
// a lower bound of beta and the refutation.
TEST(Split, CutNodeResultAndTableEntry) {
    for (int beta : {-600, 600}) {
        SCOPED_TRACE(beta);
        use_threads(2);
        hash_clear();
        Position& S = parallel_root(MIDDLEGAME);
        MovePicker mp{};
        mp.stage = PICK_HASH;
        EXPECT_NE(next_move_white(S, mp), 0u); // the first move, searched by the node alone
        EXPECT_TRUE(mp.stage >= PICK_CAPTURES_GEN && mp.stage <= PICK_QUIET);
        int value = 0;
        EXPECT_TRUE(split(S, mp, 16, beta, beta, NODE_CUT, 1, value));
        const HashEntry* e = entry_for(S.state->key);
        if (!e) {
            ADD_FAILURE() << "no table entry";
        } else if (beta < 0) {
            EXPECT_EQ(value, beta);
            EXPECT_EQ(e->depth_lower, 16);
            EXPECT_EQ(e->value_lower, beta);
            EXPECT_NE(e->move, 0);
        } else {
            EXPECT_EQ(value, beta - 1);
            EXPECT_EQ(e->depth_upper, 16);
            EXPECT_EQ(e->value_upper, beta - 1);
            EXPECT_TRUE(e->flags & HASH_UPPER_CUT);
            EXPECT_EQ(mp.stage, PICK_DONE); // every move searched
        }
        const SmpCounts c = smp_counts();
        EXPECT_EQ(c.split_points_in_use, 0);
        EXPECT_EQ(c.slots_in_use, 1); // the root slot alone
        smp_end();
    }
}

TEST(Split, NoFreeSplitPointMeansTheNodeGoesOnAlone) {
    use_threads(2);
    hash_clear();
    Position& S = parallel_root(MIDDLEGAME);
    for (int i = 0; i < SPLIT_POINT_COUNT; i++) smp_split_point(i).in_use = true;
    MovePicker mp{};
    mp.stage = PICK_HASH;
    next_move_white(S, mp);
    const int stage = mp.stage;
    int value = 12345;
    EXPECT_FALSE(split(S, mp, 16, 0, 0, NODE_CUT, 1, value));
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(mp.stage, stage); // no move taken from the picker
    EXPECT_EQ(smp_counts().slots_in_use, 1);
    // A whole search below runs on the master alone: the idle thread gets
    // nothing to do.
    const int v = search_pv_white(S, -VALUE_MATE, VALUE_MATE, 16, false);
    EXPECT_GT(v, -1000);
    for (int k = 0; k < SLOTS_PER_THREAD; k++) EXPECT_EQ(smp_slot(1, k).nodes, 0u);
    EXPECT_GT(S.nodes, 1000u);
    for (int i = 0; i < SPLIT_POINT_COUNT; i++) smp_split_point(i).in_use = false;
    smp_end();
}

// A fail high stops every other worker of the master, with whatever split
// below them; the failing worker's own line is left alone, and a worker that
// was itself stopped first stops nobody.
TEST(Split, FailHighStopsTheSiblingTrees) {
    use_threads(4);
    parallel_root(MIDDLEGAME);
    smp_end(); // threads parked: the links below are set up by hand
    Position& master = smp_slot(0, 1);
    Position& w0 = smp_slot(0, 2);
    Position& w1 = smp_slot(1, 0);
    Position& w2 = smp_slot(2, 0);
    Position& below_w2 = smp_slot(3, 0);
    for (Position* p : {&master, &w0, &w1, &w2, &below_w2}) {
        p->stop = 0;
        for (Position*& w : p->workers) w = nullptr;
    }
    master.workers[0] = &w0;
    master.workers[1] = &w1;
    master.workers[2] = &w2;
    w0.parent = w1.parent = w2.parent = &master;
    w2.workers[3] = &below_w2;

    w1.stop = 1; // stopped first: it stops no one
    stop_sibling_workers(w1);
    EXPECT_FALSE(w0.stop || w2.stop || below_w2.stop);
    w1.stop = 0;

    stop_sibling_workers(w0);
    EXPECT_FALSE(w0.stop);
    EXPECT_FALSE(master.stop);
    EXPECT_TRUE(w1.stop && w2.stop && below_w2.stop);
}

// A worker that finishes after a fail high, or after being stopped, stores
// nothing for the split node.
TEST(Split, StoppedOrCutOffWorkersStoreNothing) {
    use_threads(1);
    hash_clear();
    Position& S = parallel_root(MIDDLEGAME);
    smp_end();
    SplitPoint& sp = smp_split_point(0);
    MovePicker mp{};
    mp.stage = PICK_HASH;
    sp.alpha = sp.beta = 0;
    sp.depth = 16;
    sp.value = -1;
    sp.picker = &mp;
    sp.active = 0;
    sp.best_move = 0;
    for (int type : {NODE_CUT, NODE_ALL, NODE_PV}) {
        for (bool cutoff : {true, false}) {
            SCOPED_TRACE(type * 10 + cutoff);
            Position& W = smp_slot(0, 3);
            W.state_stack[0] = S.state[-1];
            W.state_stack[1] = S.state[0];
            std::memcpy(static_cast<void*>(&W), &S, offsetof(Position, state));
            W.state = W.state_stack + 1;
            W.key_history_count = S.key_history_count;
            std::memcpy(W.key_history, S.key_history, sizeof(uint64_t) * (S.key_history_count + 1));
            W.split_point = &sp;
            W.stop = cutoff ? 0 : 1;
            sp.node_type = type;
            sp.cutoff = cutoff;
            mp.stage = PICK_HASH;
            search_split_point(W);
            EXPECT_EQ(entry_for(S.state->key), nullptr);
            EXPECT_EQ(sp.active, 0);
        }
    }
}
