// The full-window search along the principal variation. The first move (the
// hash move) of every PV node is searched as PV; the others get a zero-window
// test by the cut-node or low-depth searches and are searched again as PV only
// when they beat alpha. The only search that stores exact values.
#include "search/limits.h"
#include "search/nonpv.h"
#include "smp/smp.h"

namespace {

// Zero-window child of a PV node (side Us to move) with bound beta: cut nodes
// from depth 8, the low-depth searches below.
template <Side Us> inline int search_zero_window(Position& pos, int beta, int depth, bool check) {
    if (depth >= 8)
        return check ? search_node_check<Us, NODE_KIND_CUT>(pos, beta, depth, 0)
                     : search_node<Us, NODE_KIND_CUT>(pos, beta, depth, 0);
    return check ? search_low_check<Us>(pos, beta, depth) : search_low<Us>(pos, beta, depth);
}

} // namespace

template <Side Us> int search_pv(Position& pos, int alpha, int beta, int depth, bool checked) {
    constexpr Side Them = Colour<Us>::them;

    // 1-3. Bounds, the quiescence search at the horizon, stop and draws.
    if (beta < -VALUE_MATE) return -VALUE_MATE;
    if (alpha > VALUE_MATE) return VALUE_MATE;
    if (depth > MAX_SEARCH_DEPTH) depth = MAX_SEARCH_DEPTH;
    if (depth <= 1)
        return checked ? qsearch_pv_check<Us>(pos, alpha, beta, 1) : qsearch_pv<Us>(pos, alpha, beta, 1);
    if (pos.stop) return 0;
    if (is_draw(pos)) return 0;
    PositionState* const st = pos.state;
    const int e = st->eval;
    if (at_search_limit(pos)) return e;

    // 4. Table probe: only exact entries end the node (not in analysis, where the
    // search must see its own lines to the end). D is the deepest stored bound.
    best_move_slot(pos) = 0;
    Move hm = 0;
    int D = 0;
    {
        HashEntry* h = hash_bucket(st->key);
        const uint32_t lock = hash_lock(st->key);
        int hm_depth = 0;
        for (int i = 0; i < HASH_BUCKET_SIZE; i++, h++) {
            if (h->lock != lock) continue;
            if (h->move && h->depth_lower > hm_depth) {
                hm_depth = h->depth_lower;
                hm = h->move;
                best_move_slot(pos) = hm;
            }
            const bool lower_deeper = h->depth_lower > h->depth_upper;
            const int d = lower_deeper ? h->depth_lower : h->depth_upper;
            const int value = lower_deeper ? h->value_lower : h->value_upper;
            if (d > D) D = d;
            if ((h->flags & HASH_EXACT) && d >= depth) {
                h->age = uint8_t(hash_generation);
                if (!no_time_limit) return value;
            }
        }
    }

    // 4b. Endgame tablebases: an exact value where the tables answer.
    {
        int v;
        if (tablebase_answers(pos, depth, v)) return v;
    }

    // A checkmated side has no evasion at all: answer before internal iterative
    // deepening, whose searches of the same node would otherwise recurse on it
    // (two calls per level, no move made, so neither nodes nor polls) before
    // finding out.
    if (checked) {
        MoveEntry probe_list[PICKER_LIST_SIZE];
        if (gen_evasions<Us>(pos, probe_list, ~Bitboard(0)) == probe_list) return mated_in(pos);
    }

    // 5. Internal iterative deepening with a widened window: without a hash move,
    // or with one from a much shallower search. When the shallower search found
    // no move (the side has none that is legal), the deeper one is not tried: it
    // cannot find one either, and the two calls per level would grow without
    // bound on such a node.
    if ((!hm && depth >= 6) || (hm && depth >= 10 && depth > D + 8)) {
        const int lo = alpha - depth, hi = beta + depth;
        bool deeper = true;
        if (depth >= 10) {
            const int v = search_pv<Us>(pos, lo, hi, depth - 8, checked);
            if (pos.stop) return 0;
            deeper = v > lo && best_move_slot(pos) != 0;
            if (deeper) hm = best_move_slot(pos);
        }
        if (deeper) {
            const int v = search_pv<Us>(pos, lo, hi, depth - 4, checked);
            if (pos.stop) return 0;
            if (v > lo && best_move_slot(pos)) hm = best_move_slot(pos);
        }
    }

    // 6. Move source: the picker, or in check every evasion keyed by hand. A
    // forced reply (one or two evasions) extends the hash move.
    MovePicker mp;
    mp.gain_threshold = 0;
    mp.bad_count = 0;
    mp.hash_move = hm;
    mp.index = 0;
    mp.excluded_move = 0;
    mp.target_mask = 0;
    int xs = 0;
    if (!checked) {
        mp.stage = PICK_HASH;
    } else {
        MoveEntry* end = gen_evasions<Us>(pos, mp.moves, ~Bitboard(0));
        const int k = order_evasions<Us>(pos, mp.moves, end, hm, false);
        mp.stage = PICK_LIST;
        xs = k <= 1 ? 2 : k == 2 ? 1 : 0;
    }

    // 7. Singular test: the hash move's own value at a reduced depth is the
    // reference; is every other move well below it?
    if (depth >= 16 && hm && xs < 2 && pseudo_legal<Us>(pos, hm)) {
        if (make_and_test<Us>(pos, hm, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX)) {
            const bool check = gives_check<Us>(pos);
            const int s = -search_pv<Them>(pos, -beta, -alpha, depth - 10, check);
            unmake_move<Us>(pos, hm);
            if (pos.stop) return 0;
            const int r = std::min(depth / 2, 12);
            int v = checked ? search_node_check<Us, NODE_KIND_EXCLUDE>(pos, s - depth / 2, depth - r, hm)
                            : search_node<Us, NODE_KIND_EXCLUDE>(pos, s - depth / 2, depth - r, hm);
            if (pos.stop) return 0;
            if (v < s - depth / 2) {
                xs = 1;
                v = checked ? search_node_check<Us, NODE_KIND_EXCLUDE>(pos, s - depth, depth - r, hm)
                            : search_node<Us, NODE_KIND_EXCLUDE>(pos, s - depth, depth - r, hm);
                if (pos.stop) return 0;
                if (v < s - depth) xs = 2;
            }
        }
    }

    // 8-9. Move loop. Once a move has been searched, the node may share its
    // remaining moves with idle threads (at most one attempt).
    int best = VALUE_NONE;
    Move bm = 0;
    uint32_t entry;
    bool split_tried = false;
    for (;;) {
        if (!split_tried && best != VALUE_NONE && depth >= 14 && !checked && smp_split_possible(pos, depth)) {
            split_tried = true;
            int r;
            const bool done = split(pos, mp, depth, beta, alpha, NODE_PV, 0, r);
            if (pos.stop) return 0;
            if (done) {
                if (r > alpha || !bm) return r;
                best = r;
                break;
            }
        }
        if ((entry = pick_next<Us>(pos, mp)) == 0) break;
        const Move m = Move(entry & MOVE_MASK);
        if (is_reversal(pos, m, alpha)) {
            best = std::max(best, 0);
            continue;
        }
        const int piece = pos.board[move_from(m)];
        const int to = move_to(m);
        const bool quiet = is_quiet(pos, m);
        if (!make_and_test<Us>(pos, m, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX)) continue;
        const bool check = gives_check<Us>(pos);

        int ext;
        if (passed_pawn_move<Us>(pos, piece, to, 5))
            ext = 2;
        else if (pos.state->captured != 0 || move_kind(m) == MOVE_EP || check ||
                 (checked && material_phase(pos.state->material_index) >= 18) ||
                 passed_pawn_move<Us>(pos, piece, to, 3))
            ext = 1;
        else
            ext = 0;
        const int x = std::max(ext, m == hm ? xs : 0);
        const int d = depth - 2 + x;

        int v;
        if (m == hm || d <= 1) {
            v = -search_pv<Them>(pos, -beta, -alpha, d, check);
        } else {
            v = -search_zero_window<Them>(pos, -alpha, d, check);
            if (v > alpha && !pos.stop) v = -search_pv<Them>(pos, -beta, -alpha, d, check);
        }
        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;

        if (v <= alpha && quiet) penalise_quiet(pos, m, depth, e, alpha);
        if (v > best) {
            best = v;
            if (v > alpha) {
                bm = m;
                hash_store_lower(st->key, m, depth, v);
                if (v >= beta) {
                    if (quiet) reward_quiet(pos, m, depth);
                    return v;
                }
                alpha = v;
            }
        }
    }

    // 10. End of the moves: mate or stalemate, an exact value, or an upper bound
    // (fail soft: the best value found, not alpha).
    best_move_slot(pos) = bm;
    if (best == VALUE_NONE) return checked ? mated_in(pos) : 0;
    if (bm) {
        if (is_quiet(pos, bm)) reward_quiet(pos, bm, depth);
        hash_store_exact(pos, bm, depth, best);
        return best;
    }
    hash_store_upper(st->key, depth, best);
    return best;
}

template int search_pv<WHITE>(Position&, int, int, int, bool);
template int search_pv<BLACK>(Position&, int, int, int, bool);

int search_pv_white(Position& pos, int alpha, int beta, int depth, bool in_check) {
    return search_pv<WHITE>(pos, alpha, beta, depth, in_check);
}
int search_pv_black(Position& pos, int alpha, int beta, int depth, bool in_check) {
    return search_pv<BLACK>(pos, alpha, beta, depth, in_check);
}
