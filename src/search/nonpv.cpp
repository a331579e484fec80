// Zero-window searches for remaining depths of 8 half-plies and more outside the
// principal variation. Nodes are typed by what is expected of them: a cut node
// should fail high, an all node fail low; their children alternate type. The
// exclusion search (the singular-move test) is an all node with one move left
// out and its own table key, so it shares this procedure (see exclusion.cpp for
// its entry points).
//
// Window (beta - 1, beta). A set stop flag makes every function return 0 at once
// without storing anything; the caller tests the flag after each child.
#include "search/nonpv.h"
#include "smp/smp.h"

namespace {

// The entry of both node searches: bound clamp, depth cap, best-move slot
// cleared, stop, draws, the end of the storage. True with v when that answers.
inline bool answered_at_entry(Position& pos, int beta, int& depth, int& v) {
    if (bound_out_of_range(beta, v)) return true;
    if (depth > MAX_SEARCH_DEPTH) depth = MAX_SEARCH_DEPTH;
    best_move_slot(pos) = 0;
    if (pos.stop || is_draw(pos)) {
        v = 0;
        return true;
    }
    if (at_search_limit(pos)) {
        v = pos.state->eval;
        return true;
    }
    return false;
}

// The fail-high store of a node kind: all nodes mark their lower bound.
template <NodeKind K> inline void store_lower(const Position& pos, uint64_t key, Move m, int depth, int v) {
    if constexpr (K == NODE_KIND_ALL)
        hash_store_lower_all(pos, m, depth, v);
    else
        hash_store_lower(key, m, depth, v);
}

// The fail-low store of a node kind: cut nodes mark their upper bound.
template <NodeKind K> inline void store_upper(const Position& pos, uint64_t key, int depth, int v) {
    if constexpr (K == NODE_KIND_CUT)
        hash_store_upper_cut(pos, depth, v);
    else
        hash_store_upper(key, depth, v);
}

// Singular test of the hash move (cut nodes): is it far better than the rest?
// Exclusion searches at beta - depth and, if that fails low, at beta - 2 depth.
// Returns the extension earned (0 to 3); the caller tests pos.stop.
template <Side Us, bool checked> inline int singular_extension(Position& pos, int beta, int depth, Move hm) {
    const int r = std::min(depth / 2, 12);
    const auto exclude = [&](int bound) {
        if constexpr (checked)
            return search_node_check<Us, NODE_KIND_EXCLUDE>(pos, bound, depth - r, hm);
        else
            return search_node<Us, NODE_KIND_EXCLUDE>(pos, bound, depth - r, hm);
    };
    if (exclude(beta - depth) >= beta - depth || pos.stop) return 0;
    int xs = 4 * pos.ply <= depth ? 2 : 1;
    if (exclude(beta - 2 * depth) < beta - 2 * depth && !pos.stop) {
        xs++;
        if (8 * pos.ply <= depth) xs++;
    }
    return xs;
}

} // namespace

// ---------------------------------------------------------------------------
// Not in check.
template <Side Us, NodeKind K> int search_node(Position& pos, int beta, int depth, Move excluded) {
    using C = Colour<Us>;
    constexpr Side Them = C::them;
    constexpr bool CUT = K == NODE_KIND_CUT;
    constexpr bool ALL = K == NODE_KIND_ALL;
    constexpr bool EXC = K == NODE_KIND_EXCLUDE;
    // Children of a cut node are all nodes; of all and exclusion nodes, cut nodes.
    constexpr NodeKind CHILD = CUT ? NODE_KIND_ALL : NODE_KIND_CUT;

    // 1. Bound clamp, stop, draws, the end of the storage.
    int v;
    if (answered_at_entry(pos, beta, depth, v)) return v;
    PositionState* const st = pos.state;
    const int e = st->eval;
    const uint64_t key = EXC ? exclusion_key_for<Us>(pos, excluded) : st->key;
    const bool pieces = has_pieces<Us>(pos);

    // 2. Table probe.
    Move hm;
    if (probe_zero_window<CUT, true, ALL>(pos, key, beta, depth, pieces, v, hm)) return v;
    if (!EXC && tablebase_answers(pos, depth, v)) return v;

    // 3. Null move.
    if (e >= beta && pieces) {
        make_null_move(pos);
        const int d = depth - (8 + (std::min(e - beta, 96) >> 5));
        v = -search_child<Them, CHILD>(pos, 1 - beta, d);
        unmake_null_move(pos);
        if (pos.stop) return 0;
        if (v >= beta) {
            if (!hm) { store_lower<K>(pos, key, 0, depth, v); }
            return v;
        }
    }

    // 4. Internal iterative deepening (cut nodes): a shallower search of the same
    // position leaves its refutation in best_move_slot.
    if (CUT && !hm) {
        v = depth >= 12 ? search_node<Us, NODE_KIND_CUT>(pos, beta, depth - 4, 0)
                        : search_low<Us>(pos, beta, depth - 4);
        if (pos.stop) return 0;
        if (v >= beta) hm = best_move_slot(pos);
    }

    // 5. Singular test (cut nodes): is the hash move far better than the rest?
    int xs = 0;
    if (CUT && depth >= 16 && hm && pseudo_legal<Us>(pos, hm)) {
        xs = singular_extension<Us, false>(pos, beta, depth, hm);
        if (pos.stop) return 0;
    }

    // 6. Picker: the full sequence, or only captures and checks far below beta.
    MovePicker mp;
    mp.stage = PICK_HASH;
    mp.gain_threshold = 0;
    mp.bad_count = 0;
    mp.hash_move = hm;
    mp.index = 0;
    mp.excluded_move = excluded;
    mp.target_mask = 0;
    int f = 0;
    if (depth < 20 && beta - e >= 48 * depth - (CUT ? 240 : 192)) {
        mp.stage = PICK_TARGET_HASH;
        mp.target_mask = C::enemy(pos);
        if (beta - e >= 48 * depth - 96) mp.target_mask &= ~pos.piece_bb[C::enemy_pawn];
        f = 1;
    }

    // 7. Counters and the loop's rules. n counts tried, pruned and
    // reversal-skipped moves; the futility threshold is T = t_base + 2n, the
    // reduction counter L = n + 4 (cut) or J = n + 1 (all, exclusion).
    int n = f;
    const ZeroWindowRules<Us, K> rules(pos, beta, depth);

    // 8. Move loop. Once a move has been counted, a cut or all node may share
    // its remaining moves with idle threads (at most one attempt, and only in
    // the stages of the full sequence up to the quiet moves).
    uint32_t entry;
    bool split_tried = EXC;
    for (;;) {
        if (!split_tried && depth >= (CUT ? 16 : 14) && n >= 1 && mp.stage >= PICK_CAPTURES_GEN &&
            mp.stage <= PICK_QUIET && smp_split_possible(pos, depth)) {
            split_tried = true;
            int r;
            if (split(pos, mp, depth, beta, beta, CUT ? NODE_CUT : NODE_ALL, n, r)) return r;
        }
        if ((entry = pick_next<Us>(pos, mp)) == 0) break;
        const Move m = Move(entry & MOVE_MASK);
        if (EXC && m == excluded) continue;
        if (is_reversal(pos, m, beta)) {
            n++;
            continue;
        }
        const int from = move_from(m);
        const int to = move_to(m);
        const int piece = pos.board[from];
        const bool quiet = is_quiet(pos, m);

        // Gain and exchange pruning.
        if (rules.pruned_before_make(pos, entry, mp.stage, n)) {
            n++;
            continue;
        }

        if (!make_and_test<Us>(pos, m, beta - LAZY_MARGIN, beta + LAZY_MARGIN)) continue;
        const bool check = gives_check<Us>(pos);

        // Extensions: singular (hash move only), passed pawn, recapture.
        int x;
        if constexpr (CUT) {
            const int p = passed_pawn_move<Us>(pos, piece, to, m == hm ? 3 : 5) ? 1 : 0;
            const int y = (m == hm && to == move_to(st->move) && st->captured != 0) ? 1 : 0;
            x = std::max(m == hm ? xs : 0, p + y);
        } else {
            x = passed_pawn_move<Us>(pos, piece, to, 5) ? 1 : 0;
        }

        // (Late futility: late quiet moves whose new static score stays short.)
        if (!search_made_move(pos, rules, check, mp.stage, n, x, v)) {
            unmake_move<Us>(pos, m);
            n++;
            continue;
        }

        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;
        n++;

        if (v >= beta) {
            if (quiet) reward_quiet(pos, m, depth);
            store_lower<K>(pos, key, m, depth, v);
            return v;
        }
        if (quiet) penalise_quiet(pos, m, depth, e, beta);
    }

    // 9. No move failed high. With the full sequence (f = 0: the picker ends in
    // PICK_DONE, so its stage no longer tells) and nothing counted the side has no
    // legal move: stalemate (exclusion nodes report a fail low instead).
    if (!EXC && n == 0 && f == 0) return 0;
    store_upper<K>(pos, key, depth, beta - 1);
    return beta - 1;
}

// ---------------------------------------------------------------------------
// In check: every evasion is searched, the hash move first; no null move and no
// pruning but a reduced first try of later non-checking evasions.
template <Side Us, NodeKind K> int search_node_check(Position& pos, int beta, int depth, Move excluded) {
    using C = Colour<Us>;
    constexpr Side Them = C::them;
    constexpr bool CUT = K == NODE_KIND_CUT;
    constexpr bool ALL = K == NODE_KIND_ALL;
    constexpr bool EXC = K == NODE_KIND_EXCLUDE;
    constexpr NodeKind CHILD = CUT ? NODE_KIND_ALL : NODE_KIND_CUT;

    int v;
    if (answered_at_entry(pos, beta, depth, v)) return v;
    PositionState* const st = pos.state;
    const uint64_t key = EXC ? exclusion_key_for<Us>(pos, excluded) : st->key;

    Move hm;
    if (probe_zero_window<CUT, false, ALL>(pos, key, beta, depth, false, v, hm)) return v;
    if (!EXC && tablebase_answers(pos, depth, v)) return v;
    if (hm && (!pseudo_legal<Us>(pos, hm) || (EXC && hm == excluded))) hm = 0;

    // Singular test (cut nodes).
    int xs = 0;
    if (CUT && depth >= 16 && hm) {
        xs = singular_extension<Us, true>(pos, beta, depth, hm);
        if (pos.stop) return 0;
    }

    int best = mated_in(pos);
    const int store_depth = std::max(depth, 1);
    MoveEntry list[PICKER_LIST_SIZE];
    MoveEntry* end = gen_evasions<Us>(pos, list, ~Bitboard(0));
    order_evasions<Us>(pos, list, end, hm, true);

    int k = 0; // moves searched so far, reversal skips included
    for (int i = hm ? -1 : 0;; i++) {
        const Move m = Move(i < 0 ? hm : list[i] & MOVE_MASK);
        if (!m) break;
        if (EXC && m == excluded) continue;
        if (is_reversal(pos, m, beta)) {
            best = std::max(best, 0);
            k++;
            continue;
        }
        if (!make_and_test<Us>(pos, m, beta - LAZY_MARGIN, beta + LAZY_MARGIN)) continue;
        const int x = material_phase(pos.state->material_index) >= 18 ? 1 : 0;
        const bool check = gives_check<Us>(pos);
        const int ext = (CUT && m == hm && xs > 0) ? xs : -1; // singular extension of the hash move

        if constexpr (CUT) {
            if (check) {
                v = -search_child_check<Them, NODE_KIND_ALL>(pos, 1 - beta, depth - 2 + (ext > 0 ? ext : 1));
            } else {
                bool done = false;
                if (k >= 1) {
                    const int d = depth - 2 + x - 1 - std::min(k, 2) -
                                  (depth > 8 ? floor_log2(unsigned(depth - 7)) : 0);
                    v = -search_child<Them, CHILD>(pos, 1 - beta, d);
                    done = v < beta;
                }
                if (!done) v = -search_child<Them, CHILD>(pos, 1 - beta, depth - 2 + (ext > 0 ? ext : x));
            }
        } else {
            if (check) {
                v = -search_child_check<Them, NODE_KIND_CUT>(pos, 1 - beta, depth - 1);
            } else {
                bool done = false;
                if (k >= 1) {
                    v = -search_child<Them, CHILD>(pos, 1 - beta, depth - 2 + x - std::min(k, 2));
                    done = v < beta;
                }
                if (!done) v = -search_child<Them, CHILD>(pos, 1 - beta, depth - 2 + x);
            }
        }

        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;
        k++;
        if (v > best) best = v;
        if (v >= beta) {
            store_lower<K>(pos, key, m, store_depth, v);
            return v;
        }
    }

    store_upper<K>(pos, key, store_depth, best);
    return best;
}

template int search_node<WHITE, NODE_KIND_CUT>(Position&, int, int, Move);
template int search_node<BLACK, NODE_KIND_CUT>(Position&, int, int, Move);
template int search_node<WHITE, NODE_KIND_ALL>(Position&, int, int, Move);
template int search_node<BLACK, NODE_KIND_ALL>(Position&, int, int, Move);
template int search_node<WHITE, NODE_KIND_EXCLUDE>(Position&, int, int, Move);
template int search_node<BLACK, NODE_KIND_EXCLUDE>(Position&, int, int, Move);
template int search_node_check<WHITE, NODE_KIND_CUT>(Position&, int, int, Move);
template int search_node_check<BLACK, NODE_KIND_CUT>(Position&, int, int, Move);
template int search_node_check<WHITE, NODE_KIND_ALL>(Position&, int, int, Move);
template int search_node_check<BLACK, NODE_KIND_ALL>(Position&, int, int, Move);
template int search_node_check<WHITE, NODE_KIND_EXCLUDE>(Position&, int, int, Move);
template int search_node_check<BLACK, NODE_KIND_EXCLUDE>(Position&, int, int, Move);

int search_cut_white(Position& pos, int beta, int depth) {
    return search_node<WHITE, NODE_KIND_CUT>(pos, beta, depth, 0);
}
int search_cut_black(Position& pos, int beta, int depth) {
    return search_node<BLACK, NODE_KIND_CUT>(pos, beta, depth, 0);
}
int search_all_white(Position& pos, int beta, int depth) {
    return search_node<WHITE, NODE_KIND_ALL>(pos, beta, depth, 0);
}
int search_all_black(Position& pos, int beta, int depth) {
    return search_node<BLACK, NODE_KIND_ALL>(pos, beta, depth, 0);
}
int search_cut_check_white(Position& pos, int beta, int depth) {
    return search_node_check<WHITE, NODE_KIND_CUT>(pos, beta, depth, 0);
}
int search_cut_check_black(Position& pos, int beta, int depth) {
    return search_node_check<BLACK, NODE_KIND_CUT>(pos, beta, depth, 0);
}
int search_all_check_white(Position& pos, int beta, int depth) {
    return search_node_check<WHITE, NODE_KIND_ALL>(pos, beta, depth, 0);
}
int search_all_check_black(Position& pos, int beta, int depth) {
    return search_node_check<BLACK, NODE_KIND_ALL>(pos, beta, depth, 0);
}
