#include "search/qsearch.h"

#include "movegen/movegen.h"
#include "movegen/see.h"
#include "search/common.h"

namespace {

// Key bits that mark the hash move in a generated list, so that it comes first
// and counts as a good capture (its exchange category bits are set).
constexpr uint32_t HASH_MARK = 0xffff0000u;
constexpr uint32_t HASH_MARK_CHECK = 0xfff00000u;

void mark_hash_move(MoveEntry* begin, MoveEntry* end, uint32_t hash_move, uint32_t mark) {
    if (!hash_move) return;
    for (MoveEntry* p = begin; p < end; p++)
        if ((*p & MOVE_MASK) == hash_move) {
            *p |= mark;
            return;
        }
}

// Result of the common entry: either a value to return at once, or the hash
// move to continue with.
struct Entry {
    bool done;
    int value;
    uint32_t hash_move;
};

// The common entry of all eight functions after the bound clamp: stop, fifty
// moves, repetition, the depth limit (PV variants clamp their window here) and
// the table probe. `pv` selects the PV rules: any exact entry answers, and an
// upper bound answers when it is at most alpha.
template <bool pv> inline Entry enter(Position& pos, int alpha, int beta) {
    if (pos.stop || is_draw(pos)) return {true, 0, 0};
    if constexpr (pv) {
        if (beta < -VALUE_MATE) return {true, -VALUE_MATE, 0};
        if (alpha > VALUE_MATE) return {true, VALUE_MATE, 0};
    }
    if (at_search_limit(pos)) return {true, pos.state->eval, 0};
    const uint64_t key = pos.state->key;
    const uint32_t lock = hash_lock(key);
    const HashEntry* bucket = hash_bucket(key);
    uint32_t hash_move = 0;
    int hash_depth = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++) {
        // Only a matching entry is copied (other threads may be writing it).
        if (bucket[i].lock != lock) continue;
        const HashEntryValue e = hash_entry_copy(bucket[i]);
        if constexpr (pv) {
            if (e.flags & HASH_EXACT) return {true, e.value_upper, 0};
        }
        if (e.depth_lower && e.value_lower >= beta) return {true, e.value_lower, 0};
        if (e.depth_upper && (pv ? e.value_upper <= alpha : e.value_upper < beta))
            return {true, e.value_upper, 0};
        if (e.move && e.depth_lower > hash_depth) {
            hash_move = e.move;
            hash_depth = e.depth_lower;
        }
    }
    return {false, 0, hash_move};
}

// Pieces of the opponent that are worth capturing when the score needs `gap`
// more to reach the bound: pawns, then minors, then rooks drop out.
template <Side Us> inline Bitboard futile_targets(const Position& pos, int gap, int minor_gap, int rook_gap) {
    using C = Colour<Us>;
    Bitboard t = C::enemy(pos) & ~pos.piece_bb[C::enemy_pawn];
    if (gap > minor_gap) {
        t &= ~(pos.piece_bb[C::enemy_knight] | pos.piece_bb[C::enemy_bishop_light] |
               pos.piece_bb[C::enemy_bishop_dark]);
        if (gap > rook_gap) t &= ~pos.piece_bb[C::enemy_rook];
    }
    return t;
}

// Start of a node in check against `bound`: at or above it every evasion is
// tried and no score is assumed (best = mated); far below it only capturing
// evasions are tried, of the pieces that can still lift the score, and no mate
// is claimed. Returns the targets.
template <Side Us> inline Bitboard evasion_targets(const Position& pos, int eval, int bound, int& best) {
    if (eval + 10 >= bound) {
        best = mated_in(pos);
        return ~Bitboard(0);
    }
    best = eval + 10;
    if (best >= bound - 200) return Colour<Us>::enemy(pos);
    best = eval + 210;
    return futile_targets<Us>(pos, bound - best, 500, 1 << 30);
}

// The evasions to the targets with the hash move marked first. With a single
// reply the depth stays, otherwise it drops by one.
template <Side Us>
inline void gen_marked_evasions(const Position& pos, MoveEntry* list, Bitboard targets, uint32_t hash_move,
                                int& depth) {
    MoveEntry* end = gen_evasions<Us>(pos, list, targets);
    if (end - list >= 2) depth--;
    mark_hash_move(list, end, hash_move, HASH_MARK_CHECK);
}

// One move of a zero-window quiescence node. Returns false if the move is
// illegal (nothing searched); otherwise v holds its value.
template <Side Us> inline bool search_move(Position& pos, Move m, int beta, int depth, int& v) {
    if (!make_and_test<Us>(pos, m, beta - 150, beta + 150)) return false;
    constexpr Side Them = opposite(Us);
    v = gives_check<Us>(pos) ? -qsearch_check<Them>(pos, 1 - beta, depth)
                             : -qsearch<Them>(pos, 1 - beta, depth);
    unmake_move<Us>(pos, m);
    return true;
}

// One move of a PV quiescence node, with the full evaluation. Returns false if
// the move is illegal (nothing searched); otherwise v holds its value.
template <Side Us> inline bool search_pv_move(Position& pos, Move m, int alpha, int beta, int depth, int& v) {
    if (!make_and_test<Us>(pos, m, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX)) return false;
    constexpr Side Them = opposite(Us);
    v = gives_check<Us>(pos) ? -qsearch_pv_check<Them>(pos, -beta, -alpha, depth)
                             : -qsearch_pv<Them>(pos, -beta, -alpha, depth);
    unmake_move<Us>(pos, m);
    return true;
}

// The value v of move m in a PV node: raises best, and alpha with the move as
// the best one; true at beta or above (the node returns v). The lower bound is
// stored at the cutoff, or at every raise of alpha with `store_raise`.
template <bool store_raise>
inline bool pv_fail_high(uint64_t key, Move m, int v, int beta, int& best, int& alpha, uint32_t& best_move) {
    if (v <= best) return false;
    best = v;
    if (v <= alpha) return false;
    alpha = v;
    best_move = m;
    if (store_raise || v >= beta) hash_store_lower(key, m, 1, v);
    return v >= beta;
}

// Exact result if a move raised alpha, else an upper bound.
inline void store_pv_result(const Position& pos, uint32_t best_move, int best) {
    if (best_move)
        hash_store_exact(pos, best_move, 1, best);
    else
        hash_store_upper(pos.state->key, 1, best);
}

} // namespace

// Zero-window quiescence, side to move not in check.
template <Side Us> int qsearch(Position& pos, int beta, int depth) {
    using C = Colour<Us>;
    int result;
    if (bound_out_of_range(beta, result)) return result;
    const Entry entry = enter<false>(pos, beta - 1, beta);
    if (entry.done) return entry.value;
    const uint64_t key = pos.state->key;
    const uint32_t hash_move = entry.hash_move;
    const int eval = pos.state->eval;

    // 1. Stand pat.
    int best = eval + 5;
    if (best >= beta) return best;

    // 2. Drop the targets whose capture cannot lift the score to the bound.
    Bitboard targets = C::enemy(pos);
    if (best < beta - 160) {
        targets = futile_targets<Us>(pos, beta - best, 500, 800);
        if (pos.piece_bb[C::enemy_pawn] & C::own_attacks(pos.state)) best = eval + 165;
    }

    // 3-5. Captures, greatest first; losing ones are skipped unless they may
    // uncover a check.
    MoveEntry list[PICKER_LIST_SIZE];
    MoveEntry* end = gen_captures<Us>(pos, list, targets);
    mark_hash_move(list, end, hash_move, HASH_MARK);
    const Bitboard discoverers = C::enemy_king_blockers(pos.state);
    MoveEntry* cursor = list;
    while (MoveEntry e = take_best(cursor)) {
        const Move m = Move(e & MOVE_MASK);
        if (!(e & CATEGORY_MASK) && m != hash_move && !(discoverers & bit(move_from(m))) &&
            !see_ok<Us>(pos, m))
            continue;
        int v;
        if (!search_move<Us>(pos, m, beta, depth - 1, v)) continue;
        if (pos.stop) return 0;
        if (fail_high(key, m, 1, v, beta, best)) return v;
    }

    // 6. A few quiet checks near the horizon.
    if (depth >= -1 && eval >= beta - 12 * (1 << (depth + 4)) - 100) {
        end = gen_quiet_checks<Us>(pos, list, targets);
        for (MoveEntry* p = list; p < end; p++) {
            const Move m = Move(*p & MOVE_MASK);
            int v;
            if (!search_move<Us>(pos, m, beta, depth - 1, v)) continue;
            if (pos.stop) return 0;
            if (fail_high(key, m, 1, v, beta, best)) return v;
        }
    }

    // 7.
    hash_store_upper(key, 1, best);
    return best;
}

// Zero-window quiescence, side to move in check.
template <Side Us> int qsearch_check(Position& pos, int beta, int depth) {
    int result;
    if (bound_out_of_range(beta, result)) return result;
    const Entry entry = enter<false>(pos, beta - 1, beta);
    if (entry.done) return entry.value;
    const uint64_t key = pos.state->key;
    const uint32_t hash_move = entry.hash_move;
    const int eval = pos.state->eval;

    // 1. Far below the bound only capturing evasions are tried and no mate is
    // claimed.
    int best;
    const Bitboard targets = evasion_targets<Us>(pos, eval, beta, best);

    // 2. With a single reply the depth stays.
    MoveEntry list[PICKER_LIST_SIZE];
    gen_marked_evasions<Us>(pos, list, targets, hash_move, depth);

    // 3-4.
    const bool prune = beta > VALUE_MATED_LIMIT;
    const bool pieces = has_pieces<Us>(pos);
    const int16_t(&gains)[16][4096] = thread_tables[pos.thread_index].gain;
    int pruned = 0;
    MoveEntry* cursor = list;
    while (MoveEntry e = take_best(cursor)) {
        const Move m = Move(e & MOVE_MASK);
        if (prune && m != hash_move) {
            if ((e & ENTRY_FLAG) && !see_ok<Us>(pos, m)) {
                pruned++;
                continue;
            }
            if (pieces && pos.board[move_to(m)] == EMPTY && !(m & MOVE_SPECIAL) &&
                gains[pos.board[move_from(m)]][m & 0xfff] + eval < beta + 25) {
                pruned++;
                continue;
            }
        }
        int v;
        if (!search_move<Us>(pos, m, beta, depth, v)) continue;
        if (pos.stop) return 0;
        if (fail_high(key, m, 1, v, beta, best)) return v;
    }

    // 5. A skipped evasion may have saved the position.
    if (pruned > 0 && best < VALUE_MATED_LIMIT) best = beta - 1;
    hash_store_upper(key, 1, best);
    return best;
}

// Full-window quiescence below PV nodes, side to move not in check.
template <Side Us> int qsearch_pv(Position& pos, int alpha, int beta, int depth) {
    using C = Colour<Us>;
    constexpr Side Them = C::them;
    const Entry entry = enter<true>(pos, alpha, beta);
    if (entry.done) return entry.value;
    const uint64_t key = pos.state->key;
    const uint32_t hash_move = entry.hash_move;
    const int eval = pos.state->eval;
    uint32_t best_move = 0;

    // 1. Stand pat; far below alpha the cheap targets drop out.
    int best = eval + 5;
    if (best >= beta) return best;
    Bitboard targets = C::enemy(pos);
    if (best > alpha) {
        alpha = best;
    } else if (best < alpha - 160) {
        targets = futile_targets<Us>(pos, alpha - best, 500, 800);
        best = eval + 165;
    }

    // 2-4. Captures, greatest first; losing ones are put aside.
    MoveEntry list[PICKER_LIST_SIZE];
    MoveEntry bad[PICKER_LIST_SIZE];
    int bad_count = 0;
    MoveEntry* end = gen_captures<Us>(pos, list, targets);
    mark_hash_move(list, end, hash_move, HASH_MARK);
    MoveEntry* cursor = list;
    while (MoveEntry e = take_best(cursor)) {
        const Move m = Move(e & MOVE_MASK);
        if (!(e & CATEGORY_MASK) && m != hash_move && !see_ok<Us>(pos, m)) {
            bad[bad_count++] = m;
            continue;
        }
        int v;
        if (!search_pv_move<Us>(pos, m, alpha, beta, depth - 1, v)) continue;
        if (pos.stop) return 0;
        if (pv_fail_high<false>(key, m, v, beta, best, alpha, best_move)) return v;
    }

    // 5. The losing captures, in the order they were put aside.
    if (depth > 0) {
        for (int i = 0; i < bad_count; i++) {
            const Move m = Move(bad[i]);
            int v;
            if (!search_pv_move<Us>(pos, m, alpha, beta, depth - 1, v)) continue;
            if (pos.stop) return 0;
            if (pv_fail_high<false>(key, m, v, beta, best, alpha, best_move)) return v;
        }
    }

    // 6. Quiet checks.
    if (depth >= -2 && eval >= alpha - 12 * (1 << (depth + 5)) - 100) {
        end = gen_quiet_checks<Us>(pos, list, targets);
        for (MoveEntry* p = list; p < end; p++) {
            const Move m = Move(*p & MOVE_MASK);
            int v;
            if (!search_pv_move<Us>(pos, m, alpha, beta, depth - 1, v)) continue;
            if (pos.stop) return 0;
            if (pv_fail_high<false>(key, m, v, beta, best, alpha, best_move)) return v;
        }
    }

    // 7. Quiet moves whose expected gain may lift the static score over alpha.
    if (depth >= 0 && eval + 150 >= alpha) {
        end = gen_quiet_by_gain<Us>(pos, list, alpha - eval);
        for (MoveEntry* p = list; p < end; p++) {
            const Move m = Move(*p & MOVE_MASK);
            make_move<Us>(pos, m);
            hash_prefetch(pos.state->key);
            evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, m);
            if (-pos.state->eval < alpha || C::own_king_checkers(pos.state) || gives_check<Us>(pos)) {
                unmake_move<Us>(pos, m);
                continue;
            }
            const int v = -qsearch_pv<Them>(pos, -beta, -alpha, 0);
            unmake_move<Us>(pos, m);
            if (pos.stop) return 0;
            if (pv_fail_high<true>(key, m, v, beta, best, alpha, best_move)) return v;
        }
    }

    // 8.
    store_pv_result(pos, best_move, best);
    return best;
}

// Full-window quiescence below PV nodes, side to move in check: every evasion
// is searched.
template <Side Us> int qsearch_pv_check(Position& pos, int alpha, int beta, int depth) {
    const Entry entry = enter<true>(pos, alpha, beta);
    if (entry.done) return entry.value;
    const uint64_t key = pos.state->key;
    const uint32_t hash_move = entry.hash_move;
    const int eval = pos.state->eval;
    uint32_t best_move = 0;

    // 1.
    int best;
    const Bitboard targets = evasion_targets<Us>(pos, eval, alpha, best);

    // 2.
    MoveEntry list[PICKER_LIST_SIZE];
    gen_marked_evasions<Us>(pos, list, targets, hash_move, depth);

    // 3.
    MoveEntry* cursor = list;
    while (MoveEntry e = take_best(cursor)) {
        const Move m = Move(e & MOVE_MASK);
        int v;
        if (!search_pv_move<Us>(pos, m, alpha, beta, depth, v)) continue;
        if (pos.stop) return 0;
        if (pv_fail_high<true>(key, m, v, beta, best, alpha, best_move)) return v;
    }

    // 4.
    store_pv_result(pos, best_move, best);
    return best;
}

template int qsearch<WHITE>(Position&, int, int);
template int qsearch<BLACK>(Position&, int, int);
template int qsearch_check<WHITE>(Position&, int, int);
template int qsearch_check<BLACK>(Position&, int, int);
template int qsearch_pv<WHITE>(Position&, int, int, int);
template int qsearch_pv<BLACK>(Position&, int, int, int);
template int qsearch_pv_check<WHITE>(Position&, int, int, int);
template int qsearch_pv_check<BLACK>(Position&, int, int, int);

int qsearch_white(Position& pos, int beta, int depth) { return qsearch<WHITE>(pos, beta, depth); }
int qsearch_black(Position& pos, int beta, int depth) { return qsearch<BLACK>(pos, beta, depth); }
int qsearch_check_white(Position& pos, int beta, int depth) { return qsearch_check<WHITE>(pos, beta, depth); }
int qsearch_check_black(Position& pos, int beta, int depth) { return qsearch_check<BLACK>(pos, beta, depth); }
int qsearch_pv_white(Position& pos, int alpha, int beta, int depth) {
    return qsearch_pv<WHITE>(pos, alpha, beta, depth);
}
int qsearch_pv_black(Position& pos, int alpha, int beta, int depth) {
    return qsearch_pv<BLACK>(pos, alpha, beta, depth);
}
int qsearch_pv_check_white(Position& pos, int alpha, int beta, int depth) {
    return qsearch_pv_check<WHITE>(pos, alpha, beta, depth);
}
int qsearch_pv_check_black(Position& pos, int alpha, int beta, int depth) {
    return qsearch_pv_check<BLACK>(pos, alpha, beta, depth);
}
