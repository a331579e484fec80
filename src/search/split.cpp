// The search at a split point: the move loops that the worker threads (the
// master's own thread among them) run on their copies of the split node, and
// the store of the node's result by the last worker out.
//
// Each worker takes the node's moves one at a time from the shared picker under
// the split point's lock and searches them without any lock, as the node's own
// loop would have searched them (a reduced child may reach the low-depth
// search). A fail high ends the split point: the others are stopped (their partial
// results are thrown away) and the lower bound is stored.
#include "search/nonpv.h"
#include "smp/smp.h"

namespace {

// What the loop takes from the split point for one move: 0 when there is none
// left or another worker failed high.
struct Taken {
    uint32_t entry;
    int alpha;
    int beta;
    int stage; // the picker's stage after the move was taken
    int count; // cut and all nodes: the node's move count before the move
};

template <Side Us> Taken take_move(Position& W, SplitPoint& S) {
    LockGuard g(S.lock);
    Taken t{0, S.alpha, S.beta, 0, S.count};
    if (S.cutoff) return t;
    MovePicker& mp = *S.picker;
    for (;;) {
        t.entry = pick_next<Us>(W, mp);
        if (!t.entry || (t.entry & MOVE_MASK) != uint32_t(mp.excluded_move)) break;
    }
    if (t.entry)
        S.count++;
    else
        mp.stage = PICK_DONE; // every later call answers no move
    t.stage = mp.stage;
    return t;
}

// A worker failed high with move m: records it, rewards it, stores the lower
// bound and stops the other workers. Nothing when another one was first or
// this worker has been stopped itself.
void split_cutoff(SplitPoint& S, Position& W, Move m) {
    {
        LockGuard g(S.lock);
        if (S.cutoff || W.stop) return;
        S.cutoff = 1;
        S.value = S.beta;
        S.cutoff_move = m;
    }
    if (is_quiet(W, m)) history_reward(W, W.board[move_from(m)], move_to(m), S.depth);
    if (S.node_type == NODE_ALL)
        hash_store_lower_all(W, m, S.depth, S.beta);
    else
        hash_store_lower(W.state->key, m, S.depth, S.beta);
    stop_sibling_workers(W);
}

// The PV loop: a zero-window test of each move by the cut-node search, then the
// PV search of the moves that beat alpha; a better move raises the shared alpha.
template <Side Us> void split_loop_pv(Position& W) {
    constexpr Side Them = Colour<Us>::them;
    SplitPoint& S = *W.split_point;
    const int depth = S.depth;
    for (;;) {
        const Taken t = take_move<Us>(W, S);
        if (!t.entry) return;
        const Move m = Move(t.entry & MOVE_MASK);
        const int alpha = t.alpha, beta = t.beta;
        const int piece = W.board[move_from(m)];
        const int to = move_to(m);
        const bool quiet = is_quiet(W, m);
        if (!make_and_test<Us>(W, m, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX)) continue;
        const bool check = gives_check<Us>(W);
        int ext;
        if (passed_pawn_move<Us>(W, piece, to, 5))
            ext = 2;
        else if (W.state->captured != 0 || move_kind(m) == MOVE_EP || check || passed_pawn_move<Us>(W, piece, to, 3))
            ext = 1;
        else
            ext = 0;
        const int d = depth - 2 + ext;

        int v = check ? -search_node_check<Them, NODE_KIND_CUT>(W, -alpha, d, 0)
                      : -search_node<Them, NODE_KIND_CUT>(W, -alpha, d, 0);
        if (v > alpha) {
            if (S.cutoff || W.stop) {
                unmake_move<Us>(W, m);
                continue;
            }
            v = -search_pv<Them>(W, -beta, -alpha, d, check);
            unmake_move<Us>(W, m);
            if (W.stop) return;
            if (v > alpha) {
                {
                    LockGuard g(S.lock);
                    if (v > S.alpha) {
                        S.alpha = v;
                        S.value = v;
                        S.best_move = m;
                    }
                }
                hash_store_lower(W.state->key, m, depth, v);
                if (v >= beta) {
                    split_cutoff(S, W, m);
                    return;
                }
            }
        } else {
            unmake_move<Us>(W, m);
            if (W.stop) return;
            if (quiet) penalise_quiet(W, m, depth, W.state->eval, alpha);
        }
    }
}

// The cut-node and all-node loops (bound beta, window (beta - 1, beta)). The
// children of an all node are cut nodes and those of a cut node all nodes.
// Each move gets what it would get in the node's own loop: the same pruning,
// late futility, reduced first try and extensions, by the node's move count,
// which the split point carries on (a move counts when it is taken). A split
// thus searches the tree that one thread would search, only shared.
template <Side Us, bool CUT> void split_loop_zero_window(Position& W) {
    constexpr NodeKind KIND = CUT ? NODE_KIND_CUT : NODE_KIND_ALL;
    SplitPoint& S = *W.split_point;
    const int depth = S.depth;
    const int beta = S.beta;
    const int e = W.state->eval;
    const ZeroWindowRules<Us, KIND> rules(W, beta, depth);
    for (;;) {
        const Taken t = take_move<Us>(W, S);
        if (!t.entry) return;
        const Move m = Move(t.entry & MOVE_MASK);
        const int n = t.count;
        if (is_reversal(W, m, beta) || rules.pruned_before_make(W, t.entry, t.stage, n)) continue;
        const int piece = W.board[move_from(m)];
        const int to = move_to(m);
        const bool quiet = is_quiet(W, m);
        if (!make_and_test<Us>(W, m, beta - LAZY_MARGIN, beta + LAZY_MARGIN)) continue;

        const int x = passed_pawn_move<Us>(W, piece, to, 5) ? 1 : 0;
        int v;
        const bool searched = search_made_move(W, rules, gives_check<Us>(W), t.stage, n, x, v);
        unmake_move<Us>(W, m);
        if (!searched) continue;
        if (W.stop) return;
        if (v >= beta) {
            split_cutoff(S, W, m);
            return;
        }
        if (quiet) penalise_quiet(W, m, depth, e, beta);
    }
}

} // namespace

void split_loop_pv_white(Position& W) { split_loop_pv<WHITE>(W); }
void split_loop_pv_black(Position& W) { split_loop_pv<BLACK>(W); }
void split_loop_all_white(Position& W) { split_loop_zero_window<WHITE, false>(W); }
void split_loop_all_black(Position& W) { split_loop_zero_window<BLACK, false>(W); }
void split_loop_cut_white(Position& W) { split_loop_zero_window<WHITE, true>(W); }
void split_loop_cut_black(Position& W) { split_loop_zero_window<BLACK, true>(W); }

void search_split_point(Position& W) {
    SplitPoint& S = *W.split_point;
    {
        LockGuard g(S.lock);
        S.active++;
    }
    const bool white = W.side == WHITE;
    switch (S.node_type) {
    case NODE_ALL:
        white ? split_loop_all_white(W) : split_loop_all_black(W);
        break;
    case NODE_CUT:
        white ? split_loop_cut_white(W) : split_loop_cut_black(W);
        break;
    default:
        white ? split_loop_pv_white(W) : split_loop_pv_black(W);
        break;
    }

    // The last worker out stores the node's result, unless the split point
    // failed high (that bound is stored already) or was stopped.
    LockGuard g(S.lock);
    const bool last = --S.active == 0;
    if (!last || S.cutoff || W.stop) return;
    const uint64_t key = W.state->key;
    switch (S.node_type) {
    case NODE_CUT:
        hash_store_upper_cut(W, S.depth, S.value);
        break;
    case NODE_ALL:
        hash_store_upper(key, S.depth, S.value);
        break;
    default:
        if (S.best_move) {
            const Move bm = Move(S.best_move);
            hash_store_exact(W, bm, S.depth, S.value);
            if (is_quiet(W, bm)) history_reward(W, W.board[move_from(bm)], move_to(bm), S.depth);
        } else {
            hash_store_upper(key, S.depth, S.value);
        }
        break;
    }
}
