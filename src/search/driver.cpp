// The search of a "go" command: run_search prepares the root Position and the
// shared search state, iterates (root list, instant-move test, depth loop with
// aspiration windows), holds the result where the protocol forbids an early
// bestmove, restores the position and prints the final info line and bestmove.
//
// Time and depth limits are tested by the poll (a hook the shell installs),
// which the iteration loop calls after each iteration and make calls every 4096
// White moves. The poll stops a search by setting the Position's stop flag; the
// searches then return 0 level by level through their ordinary unmakes.
#include <cstring>

#include "platform/platform.h"
#include "search/limits.h"
#include "search/nonpv.h"
#include "search/syzygy.h"
#include "smp/smp.h"

// Search-wide results and flags: main thread only (see search.h).
MoveEntry root_moves[ROOT_MOVES_SIZE];
Move root_best_move = 0;
int root_score = 0;
int root_depth = 0;
int previous_root_depth = 1000;
int previous_iteration_score = -VALUE_MATE;
int instant_move_allowed = 0;
bool first_iteration_complete = false;
bool easy_move = false;
bool best_move_changed = false;
bool score_dropped = false;
int64_t search_start_us = 0;

int64_t search_clock_us() { return tick_count_ms() * 1000; }

int64_t search_elapsed_us() { return search_clock_us() - search_start_us; }
int multi_pv_count = 0;
Move multi_pv_moves[MULTI_PV_MAX];
int multi_pv_scores[MULTI_PV_MAX];
int best_move_plies = 0;
bool search_output = true;

namespace {
void no_poll(Position&, int) {}
void nothing() {}
bool never() { return false; }
void no_wait(Position&) {}
void no_depth(int) {}
void no_currmove(Move, int) {}
void no_pv(Position&, int64_t, int, int, int) {}
void no_bestmove(Position&) {}
void no_lines(Position&, int64_t) {}
} // namespace

SearchHooks search_hooks = {no_poll,     nothing, never,       no_wait, no_depth,
                            no_currmove, no_pv,   no_bestmove, no_lines};

void reset_search_carry() {
    previous_root_depth = 1000;
    instant_move_allowed = 0;
}

namespace {

// Hard limits below this run the search on the main thread alone. Measured
// on free cores (tools/short_budgets.py), more threads reach the depth that one
// thread completes in 10 ms later than one thread does, in 20 ms as soon, and
// in 30 ms sooner at 2, 4 and 8 threads.
constexpr int64_t PARALLEL_MIN_BUDGET_US = 30000;


// Exchange value of a piece for the root capture order.
constexpr int ROOT_VALUE[8] = {0, 1, 3, 0, 3, 3, 5, 9};

template <Side Us> bool in_check_now(const Position& pos) {
    using C = Colour<Us>;
    return (bit(C::king_sq(pos)) & C::enemy_attacks(pos.state)) != 0;
}

// Plays m, evaluates and reports whether it left the own king safe.
template <Side Us> bool is_legal_here(Position& pos, Move m) {
    make_move<Us>(pos, m);
    evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, m);
    const bool legal = Colour<Us>::own_king_checkers(pos.state) == 0;
    unmake_move<Us>(pos, m);
    return legal;
}

} // namespace

void prepare_search_root(Position& pos) {
    PositionState* const stack = pos.state_stack;
    const int cur = int(pos.state - stack);

    // Key history: one key per record, bottom of the stack to the current one.
    for (int i = 0; i <= cur; i++) pos.key_history[i] = stack[i].key;
    pos.key_history_count = uint64_t(cur);

    // In analysis a game position counts for the repetition test only if it
    // already occurred twice, and the reversal rule never sees game moves.
    if (no_time_limit) {
        for (int r = 0; r < cur; r++) {
            bool again = false;
            for (int q = r + 2; q < cur && !again; q += 2) again = stack[q].key == stack[r].key;
            if (!again) pos.key_history[r] = 0;
        }
        for (int r = 1; r <= cur; r++) stack[r].move = 0;
    }

    // The search root becomes record 1; everything above it starts clean.
    if (cur != 1) stack[1] = stack[cur];
    std::memset(static_cast<void*>(&stack[0]), 0, sizeof(PositionState));
    std::memset(static_cast<void*>(&stack[2]), 0, sizeof(PositionState) * (STATE_STACK_SIZE - 2));
    pos.state = stack + 1;
    pos.ply = 0;
    pos.nodes = 0;
    pos.stop = 0;
}

template <Side Us> static void iterate(Position& pos) {
    using C = Colour<Us>;

    // 1-2. Evaluate the root (attack maps, checkers) and generate its moves.
    evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0);
    syzygy_new_search();
    const bool checked = in_check_now<Us>(pos);
    if (checked) {
        gen_evasions<Us>(pos, root_moves, ~Bitboard(0));
    } else {
        MoveEntry* quiet = gen_captures<Us>(pos, root_moves, C::enemy(pos));
        MoveEntry* end = gen_quiet<Us>(pos, quiet);
        sort_quiet_moves(quiet, end, 0, 0, 0);
    }

    // 3. Table: the hash move, and the exact entry for the instant move.
    Move hm = 0, xm = 0;
    int xd = 0, xv = 0;
    {
        const uint64_t key = pos.state->key;
        const HashEntry* h = hash_bucket(key);
        int hm_depth = 0;
        for (int i = 0; i < HASH_BUCKET_SIZE; i++, h++) {
            if (h->lock != hash_lock(key)) continue;
            if (h->move && h->depth_lower > hm_depth) {
                hm_depth = h->depth_lower;
                hm = h->move;
            }
            if (h->flags & HASH_EXACT) {
                xm = h->move;
                xd = h->depth_lower;
                xv = h->value_upper;
            }
        }
    }

    // 4. Instant move: the previous search already searched this position deep
    // enough, and its move stands out by more than 50 against the others. (The
    // move is also tested for legality: a table collision must not play an
    // illegal move.)
    if (xd >= previous_root_depth - 6 && xm == hm && hm != 0 && instant_move_allowed &&
        previous_root_depth >= 18 && pseudo_legal<Us>(pos, xm) && xv >= -24999 && xv <= 24999 &&
        !no_time_limit && !pondering && search_move_count == 0 && multi_pv == 1 &&
        !syzygy_root_covered(pos) && is_legal_here<Us>(pos, xm)) {
        root_score = xv;
        root_best_move = xm;
        root_depth = xd;
        instant_move_allowed = 0;
        first_iteration_complete = true;
        const int v =
            checked ? search_node_check<Us, NODE_KIND_EXCLUDE>(pos, xv - 50, previous_root_depth - 6, xm)
                    : search_node<Us, NODE_KIND_EXCLUDE>(pos, xv - 50, previous_root_depth - 6, xm);
        if (pos.stop || v < xv - 50) return;
    }

    // 5-6. Keep the legal moves only.
    instant_move_allowed = 1;
    int count = 0;
    for (int i = 0; root_moves[i]; i++) {
        const Move m = Move(root_moves[i] & MOVE_MASK);
        if (is_legal_here<Us>(pos, m)) root_moves[count++] = m;
    }
    root_moves[count] = 0;

    // 7. Mated or stalemated at the root.
    if (count == 0) {
        root_best_move = 0;
        root_depth = 0;
        root_score = checked ? -VALUE_MATE : 0;
        return;
    }

    // "searchmoves": keep the listed moves only, unless none of them is legal.
    if (search_move_count > 0) {
        int kept = 0;
        for (int i = 0; i < count; i++) {
            bool listed = false;
            for (int j = 0; j < search_move_count && !listed; j++) listed = search_moves[j] == root_moves[i];
            if (listed) root_moves[kept++] = root_moves[i];
        }
        if (kept > 0) {
            count = kept;
            root_moves[count] = 0;
        }
    }

    // 8. Order: captures by victim and attacker, the hash move first.
    for (int i = 0; i < count; i++) {
        const uint32_t m = root_moves[i];
        const int victim = move_kind(m) == MOVE_EP       ? W_PAWN
                           : move_kind(m) == MOVE_CASTLE ? EMPTY // king takes own rook in Chess960
                                                         : pos.board[move_to(m)] & 7;
        if (victim != EMPTY) {
            // A capturing hash move keeps its capture key.
            const int attacker = pos.board[move_from(m)] & 7;
            root_moves[i] = m | ((uint32_t(ROOT_VALUE[victim]) << 20) -
                                 (uint32_t(ROOT_VALUE[attacker]) << 16) + 0xff000000u);
        } else if ((m & MOVE_MASK) == hm) {
            root_moves[i] |= 0xffff0000u;
        }
    }
    for (int i = 1; i < count; i++) {
        const MoveEntry e = root_moves[i];
        int j = i;
        while (j > 0 && root_moves[j - 1] < e) {
            root_moves[j] = root_moves[j - 1];
            j--;
        }
        root_moves[j] = e;
    }
    // Endgame tablebases: only the moves that keep the best result, the one
    // that makes the most progress first.
    count = syzygy_rank_root(pos, root_moves, count);

    // A bestmove is never empty while a legal move exists, even if the search is
    // stopped before its first iteration has raised alpha.
    root_best_move = Move(root_moves[0] & MOVE_MASK);

    // 9. Depth loop, with aspiration windows from depth 14.
    for (int depth = 2; depth <= 250; depth += 2) {
        score_dropped = false;
        best_move_changed = false;
        if (multi_pv > 1) {
            // Several exact lines: full window, no aspiration.
            search_root_multi<Us>(pos, depth);
        } else if (depth < 14 || root_score > 25000 || root_score < -25000) {
            search_root<Us>(pos, -VALUE_MATE, VALUE_MATE, depth);
        } else {
            int delta = 8;
            int lo = root_score - 8;
            int hi = root_score + 8;
            if (lo < -25000) lo = -VALUE_MATE;
            if (hi > 25000) hi = VALUE_MATE;
            for (;;) {
                const int v = search_root<Us>(pos, lo, hi, depth);
                if (pos.stop) break;
                if (v <= lo) {
                    lo -= delta;
                    root_score = lo;
                } else if (v >= hi) {
                    hi += delta;
                    root_score = hi;
                } else {
                    break;
                }
                delta += delta / 2;
            }
        }
        if (pos.stop) return;
        first_iteration_complete = true;

        if (depth == 2) easy_move = root_moves[1] == 0 || root_moves[0] - root_moves[1] >= 0xc80000u;
        previous_iteration_score = root_score;
        if (depth == 2 || best_move_changed) best_move_plies = depth / 2;
        search_hooks.poll(pos, depth / 2);
        if (pos.stop || depth / 2 >= strength_limits.depth_cap) return;
    }
}

// A root helper: its own iterative deepening of the root, without aspiration
// windows or root move list (those belong to the main thread's iteration).
// A depth whose exact value the table already holds returns at once, so the
// helper soon runs at or ahead of the main thread's depth.
template <Side Us> static void help_at_root(Position& pos) {
    evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0);
    const bool checked = in_check_now<Us>(pos);
    for (int depth = 2; depth <= 250 && !pos.stop; depth += 2)
        search_pv<Us>(pos, -VALUE_MATE, VALUE_MATE, depth, checked);
}

void search_root_helper(Position& pos) {
    if (pos.side == WHITE)
        help_at_root<WHITE>(pos);
    else
        help_at_root<BLACK>(pos);
}

void iterate_white(Position& pos) { iterate<WHITE>(pos); }
void iterate_black(Position& pos) { iterate<BLACK>(pos); }

void run_search(Position& P) {
    // 1. Clocks.
    search_start_us = search_clock_us();
    search_hooks.search_started();

    // 2-5. Key history, analysis rule, state stack.
    root_score = 0;
    root_depth = 0;
    root_best_move = 0;
    poll_counter = 0;
    multi_pv_count = 0;
    best_move_plies = 0;
    first_iteration_complete = false;
    prepare_search_root(P);

    // 6.
    previous_iteration_score = -VALUE_MATE;
    easy_move = false;
    hash_next_generation();
    searching = true;

    // 7-8. With "MultiProcessing" the search runs on the root slot of the
    // parallel search (a copy of the root position) and the other threads join
    // it at split points; without it, on the root position itself. So does a
    // search whose whole budget is a few milliseconds: it ends before it
    // reaches the depths where nodes are shared, and waking and parking the
    // workers would only take from its clock (on a loaded machine, enough to
    // lose on time). The rule is for a clock that binds from the start: a
    // ponder search has none until "ponderhit", and it and its continuation
    // after "ponderhit" use every thread. A search with a node cap (limited
    // strength) runs on one thread: its level then plays alike whatever the
    // thread count, and no helper adds nodes past the cap between two polls.
    const bool parallel = multiprocessing && strength_limits.node_cap == 0 &&
                          (pondering || hard_limit_us >= PARALLEL_MIN_BUDGET_US);
    Position& S = parallel ? smp_start(P) : smp_alone(P);
    S.stop = 0;
    if (S.side == WHITE)
        iterate<WHITE>(S);
    else
        iterate<BLACK>(S);

    // "go infinite" and ponder searches must not answer before "stop" (or the
    // end of pondering), even when the search has nothing left to do.
    if (search_hooks.result_on_hold()) search_hooks.wait_for_stop(S);

    // 9-10. Every worker thread is out of the search and parked before
    // anything is reported.
    if (parallel) smp_end();
    previous_root_depth = root_depth;
    searching = false;

    // 11. The searches unwind to the root when stopped; take back anything left
    // made all the same, so the root position is the searched one.
    while (P.state > P.state_stack + 1) {
        const Move m = P.state->move;
        if (!m)
            unmake_null_move(P);
        else if (P.side == WHITE)
            unmake_move<BLACK>(P, m);
        else
            unmake_move<WHITE>(P, m);
    }

    // With a strength limit the move played is drawn among the root lines by the
    // pick rule; it becomes the first line, so that the report shows its score
    // and line. (Only when the lines are those of the best move's iteration.)
    if (strength_limits.on && multi_pv_count > 1 && root_best_move == multi_pv_moves[0]) {
        const int k = pick_root_line(multi_pv_scores, multi_pv_count, strength_limits);
        const Move m = multi_pv_moves[k];
        const int v = multi_pv_scores[k];
        for (int i = k; i > 0; i--) {
            multi_pv_moves[i] = multi_pv_moves[i - 1];
            multi_pv_scores[i] = multi_pv_scores[i - 1];
        }
        multi_pv_moves[0] = root_best_move = m;
        multi_pv_scores[0] = root_score = v;
    }

    // 12. The info line from the searched Position (its records above the root
    // hold the selective depth), the bestmove from the root position.
    if (search_output) {
        if (multi_pv_count > 0)
            search_hooks.report_lines(S, search_elapsed_us());
        else
            search_hooks.report_pv(S, search_elapsed_us(), -32767, root_score, 32767);
        search_hooks.report_bestmove(P);
    }
}
