// The thread pool and the split points (see smp.h for the rules).
#include "smp/smp.h"

#include "smp/test_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

#include "board/make_move.h"
#include "movegen/movegen.h"
#include "platform/platform.h"

#include <chrono>
#include <thread>

bool multiprocessing = true;
int num_cpus = 1;
PoolCounts pool_counts = {};

void (*smp_message_hook)(const char* text) = nullptr;
void (*smp_poll_hook)(Position& pos) = nullptr;

// How long an idle thread inside a search spins on its work entry before it
// sleeps on its event: longer than nearly every wait between two splits it
// joins (see the wait lengths of the instrumented build), short enough that a
// thread left without work for the rest of an iteration soon stops taking a
// processor.
int smp_spin_us = 5000;

// How much shallower (half-plies) than its own split a waiting master may take
// work from a thread that does not work for it (see available()).
constexpr int smp_help_margin = 4;

bool (*smp_create_thread)(void (*fn)(int), int arg) = start_thread;

namespace {

// A set of threads, bit t for thread t.
using ThreadMask = uint64_t;
static_assert(MAX_THREADS <= 64, "a thread set is one 64-bit word");
constexpr ThreadMask ALL_THREADS = ~ThreadMask(0);
constexpr ThreadMask thread_bit(int t) { return ThreadMask(1) << t; }

// A timed wait of the main thread for the workers to reach a state; the
// workers signal each change, the time limit only guards against a signal
// that arrived between the test and the wait of an earlier round.
constexpr int STATE_WAIT_MS = 5;

// How often the main thread polls while it waits for its workers at a split
// point (about as often as make polls while it searches).
constexpr int IDLE_POLL_MS = 2;

// Microseconds of a steady clock, for the idle threads' spin.
int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef OSTREL_SMP_STATS
// The instrumented build (CMake: OSTREL_SMP_STATS) counts where each thread's
// time goes and what the splits cost, and prints the table at the end of every
// parallel search. A thread's own counters are written by it alone; the split
// counters under smp_lock.
int64_t stats_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
struct ThreadStats {
    int64_t idle_ns;      // in the top-level idle loop without work
    int64_t wait_ns;      // a master waiting for the workers of its own split point
    int64_t wake_ns;      // from a split's hand-out to the worker's start
    int64_t wake_max_ns;
    uint64_t wakes;       // work handed by another thread's split
    uint64_t jobs;        // worker slots searched, the own split's included
    int64_t handed_ns;    // when the work now in the entry was handed out
    // Waits that ended with work or the workers done, by length: under 10 us,
    // 100 us, 1 ms, 10 ms, longer.
    uint64_t gaps[5];
    // A master back at its node after its last worker finished: how late (it
    // may have been busy elsewhere meanwhile). done_ns per slot: when the
    // last worker of that slot's split finished.
    int64_t late_ns, late_max_ns;
    uint64_t returns;
    int64_t done_ns[SLOTS_PER_THREAD];
};
struct SplitStats {
    uint64_t attempted, made, no_thread, stopped, no_split_point, no_slot;
    uint64_t bytes;   // copied into worker slots by the splits made
    uint64_t workers; // worker slots handed out (the master's own included)
};
#define SMP_STATS(...) __VA_ARGS__
#else
#define SMP_STATS(...)
#endif

struct SearchThread {
    Position slots[SLOTS_PER_THREAD];
    // The Position the thread must search next. Empty (nullptr): the thread is
    // idle and may be handed work. A parked or missing thread holds the
    // waiting record here, so that nobody hands it work. (From here on the
    // fields that other threads write, on lines apart from the slots.)
    alignas(64) Relaxed<Position*> work;
    Relaxed<bool> park; // leave the idle loop and sleep until the next search
    bool created;       // the thread runs (written by the main thread only)
    int index;          // t of smp->threads[t]
    Event start_event;  // wakes a parked thread
    Event work_event;   // wakes a sleeping idle thread: work, its workers done, or park
    // The thread sleeps on work_event (it has spun for smp_spin_us or the
    // threads outnumber the processors): whoever changes what it waits for
    // sets the event. Under smp_lock.
    bool sleeping;
    // The master Position whose workers the thread waits for (its innermost
    // split point), or nullptr at the top level. Under smp_lock.
    Position* waiting_at;
    // The threads whose splits may hand this thread work: all at the top
    // level, the workers of waiting_at otherwise (bit t for thread t). Written
    // under smp_lock, read without it by smp_thread_available.
    Relaxed<ThreadMask> helps;
    // The depth of waiting_at's split point (under smp_lock; read without it
    // by smp_thread_available).
    Relaxed<int> waiting_depth;
    uint64_t sleeps;  // waits of this search that went to sleep (under smp_lock)
    uint64_t signals; // work_event signals of this search (under smp_lock)
    SMP_STATS(alignas(64) ThreadStats stats;) // written by the thread alone
};

// The records of the threads, each allocated the first time a search wants its
// thread (thread 0 at start-up), so that a high maximum costs nothing until
// the threads are asked for. Records 0 .. count - 1 exist; they are allocated
// and counted by the main thread between searches (under smp_lock) and never
// freed. Iterating visits the existing ones.
struct ThreadRecords {
    SearchThread* at[MAX_THREADS];
    int count;
    SearchThread& operator[](int t) { return *at[t]; }
    struct Iterator {
        SearchThread* const* p;
        SearchThread& operator*() const { return **p; }
        Iterator& operator++() {
            ++p;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return p != o.p; }
    };
    Iterator begin() const { return {at}; }
    Iterator end() const { return {at + count}; }
};

struct SmpState {
    Lock lock; // smp_lock
    ThreadRecords threads;
    SplitPoint split_points[SPLIT_POINT_COUNT];
    // The record a top-level idle loop waits for: its worker_count never
    // reaches 0, so those threads wait only for work or parking.
    Position waiting;
    int started_count; // threads that have begun, thread 0 included
    int active_count;  // threads not parked, thread 0 included
    int thread_count;  // threads of the running (or last) parallel search
    int last_running;  // threads that ran the last parallel search (main thread only)
    bool running;      // a parallel search runs (between smp_start and smp_end)
    bool parallel;     // the running (or last) search runs on the slots
    Relaxed<bool> spin; // idle threads spin before they sleep (enough processors)
    Event changed;     // a worker thread started, parked or woke
    void (*search_split_point)(Position&);
    void (*search_helper)(Position&);
    int splitting; // splitting_threads(thread_count): the threads from here on are root helpers
    uint64_t split_attempts; // split calls of the running (or last) search
    uint64_t splits;         // splits made by it
    int widest_split;        // most worker slots one of its splits handed out, the master's own included
    SMP_STATS(SplitStats split_stats; int64_t start_ns;)
};

// Allocated once and never freed: worker threads may still be inside a search
// when "quit" ends the process, so nothing they use may be destroyed.
SmpState* smp = nullptr;

// The work entry as its thread reads it without the lock: the slot the entry
// names was filled before the entry was set (set_work's release store).
Position* work_of(SearchThread& th) {
    return std::atomic_ref<Position*>(th.work.raw).load(std::memory_order_acquire);
}

// Changes a thread's work entry (under smp_lock, or at start-up) and keeps
// pool_counts.free and free_mask, the threads with an empty entry, in step.
void set_work(SearchThread& th, Position* p) {
    const bool was_free = th.work == nullptr;
    std::atomic_ref<Position*>(th.work.raw).store(p, std::memory_order_release);
    if (was_free != (p == nullptr)) {
        pool_counts.free = pool_counts.free + (was_free ? -1 : 1);
        pool_counts.free_mask = pool_counts.free_mask ^ thread_bit(th.index);
    }
}

// pool_counts.idle changes without the lock where a thread takes its work, so every
// change is an atomic addition.
void add_idle(int d) { std::atomic_ref<int>(pool_counts.idle.raw).fetch_add(d, std::memory_order_relaxed); }

// Thread j can be handed work by a split of thread `me` at `depth` (under
// smp_lock): its entry is empty, and it is either idle at the top level or a
// master waiting at its split point, and then either `me` is one of its
// workers or the work is at least smp_help_margin half-plies shallower than
// its own split. A waiting master that took any other work could be held there
// long after its own workers are done, and its node, and every node above it,
// would wait for it; helping one of its own workers brings its own node to an
// end sooner, and a much shallower subtree ends long before it.
bool available(const SearchThread& j, int me, int depth) {
    return j.work == nullptr && (j.waiting_at == nullptr || j.waiting_at->workers[me] != nullptr ||
                                 depth <= j.waiting_depth - smp_help_margin);
}

// The threads working for master Position P (its helps mask while it waits).
ThreadMask workers_of(const Position& P) {
    ThreadMask m = 0;
    for (int j = 0; j < smp->thread_count; j++)
        if (P.workers[j]) m |= thread_bit(j);
    return m;
}

// After a change of what th waits for (under smp_lock): wakes it if it sleeps.
// A spinning thread sees the change by itself.
void wake(SearchThread& th) {
    if (!th.sleeping) return;
    th.sleeping = false;
    th.signals++;
    th.work_event.set();
}

// Stops Q and, through its workers, everything searching below it. Called with
// smp_lock held.
void stop_tree(Position& q) {
    q.stop = 1;
    for (Position* w : q.workers)
        if (w) stop_tree(*w);
}

// Copies P into a free slot of thread j (the board, P's current state record
// and the one below it as records 0 and 1, the key history) and returns it; no
// free slot: nullptr. Called with smp_lock held. A worker's repetition test
// reads no further back than the current reversible stretch (a null move
// extends it too), so a worker slot gets only those keys of the history, at
// their own places; the root slot gets all of them.
Position* copy_to_slot(int j, const Position& P, bool whole_history) {
    for (Position& W : smp->threads[j].slots) {
        if (W.in_use) continue;
        W.in_use = 1;
        W.stop = 0;
        for (Position*& w : W.workers) w = nullptr;
        std::memcpy(static_cast<void*>(&W), &P, offsetof(Position, state));
        W.state_stack[0] = P.state[-1];
        W.state_stack[1] = P.state[0];
        W.state = W.state_stack + 1;
        const uint64_t count = P.key_history_count;
        const uint64_t reversible = P.state->reversible;
        const uint64_t first = whole_history || reversible >= count ? 0 : count - reversible;
        std::memcpy(W.key_history + first, P.key_history + first, sizeof(uint64_t) * size_t(count + 1 - first));
        W.key_history_count = count;
        SMP_STATS(smp->split_stats.bytes += offsetof(Position, state) + 2 * sizeof(PositionState) +
                                            sizeof(uint64_t) * (count + 1 - first);)
        return &W;
    }
    return nullptr;
}

// Makes W, a slot of thread j filled by copy_to_slot, a worker of master P at
// split point sp. Called with smp_lock held.
void attach_worker(Position& P, int j, Position* W, SplitPoint* sp) {
    P.workers[j] = W;
    W->parent = &P;
    W->stop = 0;
    W->split_point = sp;
    W->thread_index = uint64_t(j);
    P.worker_count = P.worker_count + 1;
}

// Frees every split point (between searches, under smp_lock).
void free_split_points() {
    for (SplitPoint& sp : smp->split_points) sp.in_use = false;
}

void idle_loop(Position* W, int t);

void thread_main(int t) {
    SearchThread& th = smp->threads[t];
    {
        LockGuard g(smp->lock);
        smp->started_count++;
    }
    smp->changed.set();
    // Created parked: the search that created the thread wakes it.
    th.start_event.wait();
    {
        LockGuard g(smp->lock);
        smp->active_count++;
        th.park = false;
        set_work(th, nullptr);
    }
    smp->changed.set();
    idle_loop(&smp->waiting, t);
}

// Returns once th has work, W's workers have all finished or (top level) th
// is to park. A thread inside a search spins on its entry, where a split's
// hand-out reaches it within a microsecond or so; it sleeps on its event only
// after smp_spin_us without a change, or at once when the threads outnumber
// the processors. Every few rounds of the spin it yields its processor: on a
// machine busy with other programs a thread that only spins takes the
// processor from one that searches (measured on a loaded machine at 8
// threads: a 5 ms spin of pause instructions alone cut the nodes per second
// to a fifth, with the yield they rose above those of threads that sleep at
// once), and on a quiet one the yield returns at once. The main thread polls the clock and the input meanwhile:
// only it does, and a stop or a time limit must not wait for the slowest
// worker.
void wait_for_change(SearchThread& th, Position* W, int t, bool top) {
    auto waiting = [&] { return work_of(th) == nullptr && W->worker_count != 0 && !(top && th.park); };
    if (!waiting()) return;
    SMP_STATS(const int64_t wait_start = stats_now_ns();)
    auto poll = [&] {
        if (smp_poll_hook) smp_poll_hook(*W);
    };
    if (smp->spin) {
        int64_t now = now_us();
        const int64_t spin_end = now + smp_spin_us;
        int64_t next_poll = now + IDLE_POLL_MS * 1000;
        for (unsigned i = 1; waiting(); i++) {
            cpu_pause();
            if (i % 16) continue;
            std::this_thread::yield();
            now = now_us();
            if (t == 0 && now >= next_poll) {
                poll();
                next_poll = now + IDLE_POLL_MS * 1000;
            }
            if (now >= spin_end) break;
        }
    }
    for (;;) {
        {
            LockGuard g(smp->lock);
            if (!waiting()) break;
            th.sleeping = true;
            th.sleeps++;
        }
        if (t != 0) {
            th.work_event.wait();
        } else if (!th.work_event.wait_for(IDLE_POLL_MS)) {
            {
                LockGuard g(smp->lock);
                th.sleeping = false;
            }
            poll();
        }
    }
    SMP_STATS({
        const int64_t waited = stats_now_ns() - wait_start;
        (top ? th.stats.idle_ns : th.stats.wait_ns) += waited;
        th.stats.gaps[waited < 10000 ? 0 : waited < 100000 ? 1 : waited < 1000000 ? 2 : waited < 10000000 ? 3 : 4]++;
    })
}

// The loop of a thread without work of its own. W is the record whose workers
// it waits for: the waiting record at the top level (then it returns never),
// or the master Position of its own split, when it returns as soon as W's
// workers have all finished. Meanwhile it searches whatever work it is handed.
// Taking the work needs no lock: the entry is set only while the thread is
// idle and cleared only by the thread itself.
void idle_loop(Position* W, int t) {
    SearchThread& th = smp->threads[t];
    const bool top = W == &smp->waiting;
    add_idle(1);
    for (;;) {
        wait_for_change(th, W, t, top);

        if (top && th.park) {
            {
                LockGuard g(smp->lock);
                add_idle(-1);
                smp->active_count--;
                set_work(th, &smp->waiting);
            }
            smp->changed.set();
            th.start_event.wait();
            {
                LockGuard g(smp->lock);
                th.park = false;
                smp->active_count++;
                set_work(th, nullptr);
                add_idle(1);
            }
            smp->changed.set();
            continue;
        }

        Position* p = work_of(th);
        if (!p) {
            // W's workers have all finished: back to W's own node, unless a
            // split has just handed this thread work.
            LockGuard g(smp->lock);
            p = th.work;
            if (!p) {
                SMP_STATS({
                    const int64_t late = stats_now_ns() - th.stats.done_ns[W - th.slots];
                    th.stats.late_ns += late;
                    th.stats.late_max_ns = std::max(th.stats.late_max_ns, late);
                    th.stats.returns++;
                })
                add_idle(-1);
                set_work(th, W);
                return;
            }
        }
        add_idle(-1);
        SMP_STATS({
            th.stats.jobs++;
            if (th.stats.handed_ns) {
                const int64_t w = stats_now_ns() - th.stats.handed_ns;
                th.stats.wake_ns += w;
                th.stats.wake_max_ns = std::max(th.stats.wake_max_ns, w);
                th.stats.wakes++;
                th.stats.handed_ns = 0;
            }
        })

        if (!p->parent) {
            // A root helper's copy of the root: searched until the search
            // ends (or the helper runs out of depths; then it idles and may
            // be handed work like any other thread).
            smp->search_helper(*p);
            LockGuard g(smp->lock);
            set_work(th, nullptr);
            p->in_use = 0;
            add_idle(1);
            continue;
        }

        smp->search_split_point(*p);

        LockGuard g(smp->lock);
        Position& parent = *p->parent;
        parent.worker_count = parent.worker_count - 1;
        if (parent.worker_count == 0) wake(smp->threads[parent.thread_index]);
        SMP_STATS(if (parent.worker_count == 0) {
            SearchThread& m = smp->threads[parent.thread_index];
            m.stats.done_ns[&parent - m.slots] = stats_now_ns();
        })
        parent.workers[t] = nullptr;
        SearchThread& master = smp->threads[parent.thread_index];
        if (master.waiting_at == &parent) master.helps = master.helps & ~thread_bit(t);
        set_work(th, nullptr);
        p->in_use = 0;
        add_idle(1);
    }
}

// Waits (main thread) until the worker threads satisfy done(), each tested
// under smp_lock.
template <class Done> void wait_for_workers(Done done) {
    for (;;) {
        {
            LockGuard g(smp->lock);
            if (done()) return;
        }
        smp->changed.wait_for(STATE_WAIT_MS);
    }
}

#ifdef OSTREL_SMP_STATS
// The table of the search that has just ended, one line per thread and one for
// the splits, through the message hook (key-value pairs, so that
// tools/smp_figures.py can add them up). Called with smp_lock held and every
// worker parked.
void print_stats() {
    if (!smp_message_hook) return;
    char text[384];
    const double wall_ms = double(stats_now_ns() - smp->start_ns) / 1e6;
    for (int t = 0; t < smp->thread_count; t++) {
        const ThreadStats& s = smp->threads[t].stats;
        const double idle = double(s.idle_ns) / 1e6, wait = double(s.wait_ns) / 1e6;
        std::snprintf(text, sizeof text,
                      "smp thread %d wall_ms %.1f search_ms %.1f idle_ms %.1f wait_ms %.1f jobs %llu wakes %llu "
                      "wake_us %.1f wake_max_us %.1f sleeps %llu gap10us %llu gap100us %llu gap1ms %llu "
                      "gap10ms %llu gaplong %llu returns %llu late_us %.1f late_max_us %.1f",
                      t, wall_ms, wall_ms - idle - wait, idle, wait, (unsigned long long)s.jobs,
                      (unsigned long long)s.wakes, s.wakes ? double(s.wake_ns) / double(s.wakes) / 1e3 : 0.0,
                      double(s.wake_max_ns) / 1e3, (unsigned long long)smp->threads[t].sleeps,
                      (unsigned long long)s.gaps[0], (unsigned long long)s.gaps[1], (unsigned long long)s.gaps[2],
                      (unsigned long long)s.gaps[3], (unsigned long long)s.gaps[4], (unsigned long long)s.returns,
                      s.returns ? double(s.late_ns) / double(s.returns) / 1e3 : 0.0, double(s.late_max_ns) / 1e3);
        smp_message_hook(text);
    }
    const SplitStats& c = smp->split_stats;
    std::snprintf(text, sizeof text,
                  "smp splits attempted %llu made %llu no_thread %llu stopped %llu no_split_point %llu no_slot %llu "
                  "workers %llu bytes %llu",
                  (unsigned long long)c.attempted, (unsigned long long)c.made, (unsigned long long)c.no_thread,
                  (unsigned long long)c.stopped, (unsigned long long)c.no_split_point,
                  (unsigned long long)c.no_slot, (unsigned long long)c.workers, (unsigned long long)c.bytes);
    smp_message_hook(text);
}
#endif

// Allocates the record of thread smp->threads.count with its slots and their
// state stacks (between searches, by the main thread). The stacks are one
// zeroed block whose pages are touched only as deep as the searches reach.
// False when there is no memory for it.
bool add_thread_record() {
    const int t = smp->threads.count;
    auto* th = new (std::nothrow) SearchThread();
    auto* stacks = static_cast<PositionState*>(
        std::calloc(size_t(SLOTS_PER_THREAD) * STATE_STACK_SIZE, sizeof(PositionState)));
    if (!th || !stacks) {
        delete th;
        std::free(stacks);
        return false;
    }
    th->work = &smp->waiting; // busy: nobody hands work out between searches
    th->park = false;
    th->created = false;
    th->index = t;
    th->helps = ALL_THREADS;
    for (int k = 0; k < SLOTS_PER_THREAD; k++) {
        Position& s = th->slots[k];
        s.state_stack = stacks + size_t(k) * STATE_STACK_SIZE;
        s.state = s.state_stack;
        s.thread_index = uint64_t(t);
    }
    LockGuard g(smp->lock);
    smp->threads.at[t] = th;
    smp->threads.count = t + 1;
    return true;
}

} // namespace

void smp_init(void (*search_split_point)(Position& worker), void (*search_helper)(Position& root_copy)) {
    if (!smp) {
        smp = new SmpState();
        if (!add_thread_record()) {
            std::fputs("*** ERRORE ***\nno memory for the search threads\n", stdout);
            std::exit(1);
        }
        smp->waiting.worker_count = 123;
        smp->started_count = 1;
        smp->active_count = 1;
        smp->thread_count = 1;
    }
    smp->search_split_point = search_split_point;
    smp->search_helper = search_helper;
    smp->splitting = 1;
    pool_counts.idle = 0;
}

Position& smp_start(Position& root) {
    const int wanted = num_cpus < 1 ? 1 : num_cpus > MAX_THREADS ? MAX_THREADS : num_cpus;

    // Threads that do not run yet: created now (also when "NumCPUs" was raised
    // after the first search), their tables made ready first. One that cannot
    // be created is left out; so is every thread from the first whose record
    // finds no memory.
    while (smp->threads.count < wanted && add_thread_record()) {
    }
    prepare_thread_tables(wanted);
    int missing = std::max(0, wanted - smp->threads.count);
    for (int t = 1; t < wanted && t < smp->threads.count; t++) {
        SearchThread& th = smp->threads[t];
        if (th.created) continue;
        th.created = smp_create_thread(thread_main, t);
        if (!th.created) missing++;
    }
    int running = 1;
    for (int t = 1; t < wanted && t < smp->threads.count; t++) running += smp->threads[t].created;
    if (missing && smp_message_hook) {
        char text[96];
        std::snprintf(text, sizeof text, "%d search thread%s could not be started; searching with %d", missing,
                      missing == 1 ? "" : "s", running);
        smp_message_hook(text);
    }
    // More threads than processors: said by the first search after the count
    // changed.
    const int processors = usable_processor_count();
    if (running != smp->last_running) {
        smp->last_running = running;
        if (running > processors && smp_message_hook) {
            char text[112];
            std::snprintf(text, sizeof text, "%d search threads on %d processor%s: the threads take turns",
                          running, processors, processors == 1 ? "" : "s");
            smp_message_hook(text);
        }
    }

    // Wait for the new threads to begin (they then sleep like parked ones).
    int created = 1;
    for (int t = 1; t < smp->threads.count; t++) created += smp->threads[t].created;
    wait_for_workers([&] { return smp->started_count >= created; });

    // Every slot and split point free, the counters from zero.
    {
        LockGuard g(smp->lock);
        for (SearchThread& th : smp->threads)
            for (Position& s : th.slots) {
                s.nodes = 0;
                s.in_use = 0;
            }
        free_split_points();
        smp->waiting.worker_count = 123;
        smp->thread_count = wanted;
        smp->splitting = splitting_threads(wanted);
        smp->spin = wanted <= processors;
        smp->split_attempts = smp->splits = 0;
        smp->widest_split = 0;
        for (SearchThread& th : smp->threads) th.sleeps = th.signals = 0;
        SMP_STATS(for (SearchThread& th : smp->threads) th.stats = ThreadStats{};
                  smp->split_stats = SplitStats{}; smp->start_ns = stats_now_ns();)
    }

    // Wake the threads of this search and wait until each is in its idle loop.
    for (int t = 1; t < wanted && t < smp->threads.count; t++)
        if (smp->threads[t].created) smp->threads[t].start_event.set();
    wait_for_workers([&] { return smp->active_count == running && pool_counts.idle == running - 1; });

    // The root slot: slot 0 of thread 0, a copy of the root position with the
    // records above the root cleared (the reports read the line depth there).
    Position& S = smp->threads[0].slots[0];
    {
        LockGuard g(smp->lock);
        copy_to_slot(0, root, true);
        std::memset(static_cast<void*>(S.state_stack + 2), 0, sizeof(PositionState) * (STATE_STACK_SIZE - 2));
        S.nodes = 0;
        S.worker_count = 0;
        S.parent = nullptr;
        S.split_point = nullptr;
        set_work(smp->threads[0], &S);
        smp->running = true;
        smp->parallel = true;
        // The root helpers, each with its own copy of the root slot (no
        // parent: that is how a helper's idle loop tells it from a worker's
        // share of a split).
        for (int t = smp->splitting; t < wanted && t < smp->threads.count; t++) {
            SearchThread& th = smp->threads[t];
            if (!th.created) continue;
            Position* H = copy_to_slot(t, S, true);
            if (!H) continue;
            H->nodes = 0;
            H->worker_count = 0;
            H->parent = nullptr;
            H->split_point = nullptr;
            H->thread_index = uint64_t(t);
            set_work(th, H);
            wake(th);
        }
    }
    return S;
}

Position& smp_alone(Position& root) {
    if (smp) {
        LockGuard g(smp->lock);
        smp->parallel = false;
        smp->split_attempts = smp->splits = 0;
        smp->widest_split = 0;
        for (SearchThread& th : smp->threads) th.sleeps = th.signals = 0;
    }
    return root;
}

void smp_end() {
    int parked_target = 1;
    {
        LockGuard g(smp->lock);
        smp->running = false;
        for (SearchThread& th : smp->threads)
            for (Position& s : th.slots) s.stop = 1;
        for (int t = 1; t < smp->threads.count; t++)
            if (smp->threads[t].created) {
                smp->threads[t].park = true;
                wake(smp->threads[t]);
            }
    }
    wait_for_workers([&] { return smp->active_count == parked_target; });

    LockGuard g(smp->lock);
    for (SearchThread& th : smp->threads)
        for (Position& s : th.slots) s.in_use = 0;
    free_split_points();
    set_work(smp->threads[0], &smp->waiting);
    SMP_STATS(print_stats();)
}

void smp_stop_search() {
    if (!smp) return;
    LockGuard g(smp->lock);
    if (!smp->running) return;
    stop_tree(smp->threads[0].slots[0]);
    for (int t = smp->splitting; t < smp->thread_count && t < smp->threads.count; t++)
        for (Position& s : smp->threads[t].slots)
            if (s.in_use && !s.parent) stop_tree(s);
}

bool split(Position& P, MovePicker& mp, int depth, int beta, int alpha, int node_type, int count, int& value) {
    const int me = int(P.thread_index);
    ThreadRecords& threads = smp->threads;
    const int n = smp->thread_count;
    if (me >= smp->splitting) return false; // a root helper searches alone

    // 2. An idle thread to share the work with, and P not stopped.
    smp->lock.enter();
    bool idle = false;
    for (int j = 0; j < n; j++) idle |= j != me && available(threads[j], me, depth);
    smp->split_attempts++;
    SMP_STATS(smp->split_stats.attempted++;)
    if (!idle || P.stop) {
        SMP_STATS((idle ? smp->split_stats.stopped : smp->split_stats.no_thread)++;)
        smp->lock.leave();
        return false;
    }

    // 3-4. The master offers itself as a worker; a free split point.
    set_work(threads[me], nullptr);
    P.worker_count = 0;
    SplitPoint* sp = nullptr;
    const int split_point_count = std::min(SPLIT_POINT_COUNT, split_points_for(n));
    for (int i = 0; i < split_point_count; i++)
        if (!smp->split_points[i].in_use) {
            sp = &smp->split_points[i];
            break;
        }
    if (!sp) {
        SMP_STATS(smp->split_stats.no_split_point++;)
        set_work(threads[me], &P);
        smp->lock.leave();
        return false;
    }

    // 5.
    {
        LockGuard g(sp->lock);
        sp->alpha = alpha;
        sp->beta = beta;
        sp->depth = depth;
        sp->node_type = node_type;
        sp->value = node_type == NODE_PV ? alpha : beta - 1;
        sp->cutoff_move = 0;
        sp->best_move = 0;
        sp->active = 0;
        sp->count = count;
        sp->picker = &mp;
        sp->cutoff = 0;
        sp->in_use = true;
    }

    // 6. A worker slot in every idle thread, the master's own included.
    for (int j = 0; j < MAX_THREADS; j++) P.workers[j] = nullptr;
    int helpers = 0;
    const int cap = split_point_threads(n);
    for (int j = 0; j < n; j++) {
        if (j != me && (helpers >= cap - 1 || !available(threads[j], me, depth))) continue;
        if (j == me && threads[j].work != nullptr) continue;
        Position* W = copy_to_slot(j, P, false);
        if (!W) continue;
        attach_worker(P, j, W, sp);
        helpers += j != me;
    }

    // 7. No slot anywhere: the node goes on alone.
    if (P.worker_count == 0) {
        SMP_STATS(smp->split_stats.no_slot++;)
        set_work(threads[me], &P);
        LockGuard g(sp->lock);
        sp->in_use = false;
        smp->lock.leave();
        return false;
    }

    // 8. Hand out the work.
    SMP_STATS(smp->split_stats.made++; smp->split_stats.workers += P.worker_count;)
    for (int j = 0; j < n; j++) {
        if (!P.workers[j]) continue;
        SMP_STATS(if (j != me) threads[j].stats.handed_ns = stats_now_ns();)
        set_work(threads[j], P.workers[j]);
        wake(threads[j]);
    }
    smp->splits++;
    smp->widest_split = std::max(smp->widest_split, int(P.worker_count));
    Position* const outer = threads[me].waiting_at;
    const int outer_depth = threads[me].waiting_depth;
    threads[me].waiting_at = &P;
    threads[me].waiting_depth = depth;
    threads[me].helps = workers_of(P) & ~thread_bit(me);
    smp->lock.leave();

    // 9. Search through the own worker slot, then help until all are done.
    idle_loop(&P, me);

    // 10.
    LockGuard g(smp->lock);
    threads[me].waiting_at = outer;
    threads[me].waiting_depth = outer_depth;
    threads[me].helps = outer ? workers_of(*outer) & ~thread_bit(me) : ALL_THREADS;
    LockGuard sg(sp->lock);
    value = sp->value;
    sp->in_use = false;
    return true;
}

bool smp_thread_available(int me, int depth) {
    if (me >= smp->splitting) return false; // a root helper searches alone
    // Only the threads with an empty entry are looked at: with many threads
    // most are busy, and each look at a record is a cache miss.
    for (ThreadMask m = pool_counts.free_mask & ~thread_bit(me); m; m &= m - 1) {
        SearchThread& th = smp->threads[__builtin_ctzll(m)];
        if (th.work == nullptr && ((th.helps & thread_bit(me)) || depth <= th.waiting_depth - smp_help_margin))
            return true;
    }
    return false;
}

void stop_sibling_workers(Position& W) {
    LockGuard g(smp->lock);
    Position& parent = *W.parent;
    if (W.stop) return;
    for (int j = 0; j < smp->thread_count; j++)
        if (parent.workers[j] && j != int(W.thread_index)) stop_tree(*parent.workers[j]);
}

uint64_t smp_total_nodes(const Position& root) {
    if (!smp || !multiprocessing || !smp->parallel) return root.nodes;
    uint64_t sum = 0;
    for (int t = 0; t < smp->thread_count; t++)
        for (const Position& s : smp->threads[t].slots) sum += s.nodes;
    return sum;
}

void smp_lock_enter() {
    if (smp) smp->lock.enter();
}
void smp_lock_leave() {
    if (smp) smp->lock.leave();
}

SmpCounts smp_counts() {
    LockGuard g(smp->lock);
    SmpCounts c{};
    for (int t = 1; t < smp->threads.count; t++) c.created += smp->threads[t].created;
    c.started = smp->started_count;
    c.active = smp->active_count;
    c.idle = pool_counts.idle;
    c.free = pool_counts.free;
    c.free_mask = pool_counts.free_mask;
    for (const SplitPoint& sp : smp->split_points) c.split_points_in_use += sp.in_use;
    for (const SearchThread& th : smp->threads) {
        for (const Position& s : th.slots) c.slots_in_use += s.in_use;
        c.sleeps += th.sleeps;
        c.signals += th.signals;
    }
    c.split_attempts = smp->split_attempts;
    c.splits = smp->splits;
    c.widest_split = smp->widest_split;
    return c;
}

SplitPoint& smp_split_point(int i) { return smp->split_points[i]; }
Position& smp_slot(int thread, int k) { return smp->threads[thread].slots[k]; }

void smp_test_threads(int threads, int splitting) {
    while (smp->threads.count < threads && add_thread_record()) {
    }
    LockGuard g(smp->lock);
    smp->thread_count = threads;
    smp->splitting = splitting;
}

void smp_test_thread_state(int t, bool busy, Position* waiting_at, int depth) {
    LockGuard g(smp->lock);
    SearchThread& th = smp->threads[t];
    set_work(th, busy ? &smp->waiting : nullptr);
    th.waiting_at = waiting_at;
    th.waiting_depth = depth;
    th.helps = waiting_at ? workers_of(*waiting_at) & ~thread_bit(t) : ALL_THREADS;
}

void smp_test_park(int t) {
    LockGuard g(smp->lock);
    SearchThread& th = smp->threads[t];
    set_work(th, &smp->waiting);
    th.waiting_at = nullptr;
    th.waiting_depth = 0;
    th.helps = ALL_THREADS;
}

bool smp_test_available(int j, int me, int depth) {
    LockGuard g(smp->lock);
    return available(smp->threads[j], me, depth);
}
