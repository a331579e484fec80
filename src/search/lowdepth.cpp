#include "search/lowdepth.h"

#include "eval/material.h"
#include "movegen/movegen.h"
#include "search/common.h"
#include "search/qsearch.h"

namespace {

// Table probe of both low-depth searches, no age refresh: true with v when a
// bound of sufficient depth answers. hash_move is the move of the deepest lower
// bound met. A lower bound that answers leaves its move in best_move_slot (not
// in check); in check only bounds with a non-zero depth count.
template <bool checked>
inline bool probe(Position& pos, uint64_t key, int beta, int depth, int& v, uint32_t& hash_move) {
    const uint32_t lock = hash_lock(key);
    const HashEntry* bucket = hash_bucket(key);
    int hash_depth = 0;
    hash_move = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++) {
        if (bucket[i].lock != lock) continue; // only a matching entry is copied
        const HashEntryValue h = hash_entry_copy(bucket[i]);
        if (h.move && h.depth_lower > hash_depth) {
            hash_move = h.move;
            hash_depth = h.depth_lower;
        }
        if ((!checked || h.depth_lower) && h.depth_lower >= depth && h.value_lower >= beta) {
            if constexpr (!checked) best_move_slot(pos) = h.move;
            v = h.value_lower;
            return true;
        }
        if ((!checked || h.depth_upper) && h.depth_upper >= depth && h.value_upper < beta) {
            v = h.value_upper;
            return true;
        }
    }
    return false;
}

} // namespace

// Low-depth search, side to move not in check.
template <Side Us> int search_low(Position& pos, int beta, int depth) {
    using C = Colour<Us>;
    constexpr Side Them = C::them;

    // 1. Bound clamp; hopeless nodes fail low before anything else is looked at.
    int result;
    if (bound_out_of_range(beta, result)) return result;
    const int e = pos.state->eval;
    // At the end of the line's storage (not even the move slot above is
    // available) the static score stands.
    if (at_search_limit(pos)) return e;
    best_move_slot(pos) = 0;
    if (tablebase_answers(pos, depth, result)) return result;
    if (e + 1125 < beta) return beta - 1;

    // 2. Stop, fifty moves, repetition.
    if (pos.stop || is_draw(pos)) return 0;

    // 3. Table probe: bounds of sufficient depth answer, no age refresh.
    const uint64_t key = pos.state->key;
    uint32_t hash_move;
    if (probe<false>(pos, key, beta, depth, result, hash_move)) return result;

    // 4. Far enough above the bound the static score stands.
    if (e - (10 * depth + 70) >= beta) return e;

    // 5.
    int best = beta - 1 < e ? beta - 1 : e;

    // 6. Null move, straight into quiescence.
    if (e >= beta && has_pieces<Us>(pos)) {
        make_null_move(pos);
        const int v = -qsearch<Them>(pos, 1 - beta, 0);
        unmake_null_move(pos);
        if (pos.stop) return 0;
        if (v >= beta) {
            hash_store_lower(key, hash_move, depth, v);
            return v;
        }
    }

    // 7. Far below the bound only captures of the pieces that can still lift the
    // score and quiet checks are tried; a little below it, captures, checks and
    // quiet moves of high gain; otherwise everything.
    MovePicker mp;
    mp.hash_move = int32_t(hash_move);
    mp.bad_count = 0;
    mp.index = 0;
    mp.excluded_move = 0;
    mp.gain_threshold = 0;
    mp.target_mask = 0;
    if (e + 8 * depth + 50 < beta) {
        mp.stage = PICK_TARGET_HASH;
        mp.target_mask = C::enemy(pos);
        if (beta >= e + 32 * depth + 75) {
            mp.target_mask &= ~pos.piece_bb[C::enemy_pawn];
            if (pos.piece_bb[C::enemy_pawn] & C::own_attacks(pos.state)) best += 125;
            if (depth <= 3 && beta >= e + 32 * depth + 400) {
                mp.target_mask &= ~(pos.piece_bb[C::enemy_knight] | pos.piece_bb[C::enemy_bishop_light] |
                                    pos.piece_bb[C::enemy_bishop_dark]);
                best += 300;
                if (beta >= e + 32 * depth + 600) {
                    mp.target_mask &= ~pos.piece_bb[C::enemy_rook];
                    best += 200;
                }
            }
        }
    } else if (depth <= 3 && e + 4 * depth < beta) {
        mp.stage = PICK_GAIN_HASH;
        mp.gain_threshold = beta - e + 4 * depth + 5;
    } else {
        mp.stage = PICK_HASH;
    }

    const bool full_sequence = mp.stage == PICK_HASH;

    // 8. Move loop. n counts the moves tried or pruned (not the illegal ones).
    const Bitboard discoverers = C::enemy_king_blockers(pos.state);
    const bool owns_pieces = owns_piece<Us>(pos);
    const int16_t(&gains)[16][4096] = thread_tables[pos.thread_index].gain;
    int n = 0;
    while (const uint32_t entry = pick_next<Us>(pos, mp)) {
        const Move m = Move(entry & MOVE_MASK);
        const int from = move_from(m), to = move_to(m);
        const int T = beta + 40 + 2 * n;
        const int K = beta + n;

        // 8.1 Reversal of the own previous move: at best a repetition.
        if (is_reversal(pos, m, beta)) {
            n++;
            if (best < 0) best = 0;
            continue;
        }
        // 8.2 Gain pruning of late quiet moves.
        const bool discovers = (discoverers & bit(from)) != 0;
        if (n >= depth && mp.stage == PICK_QUIET && !(entry & 0xe000) && !discovers && owns_pieces &&
            gains[pos.board[from]][m & 0xfff] + 2 * depth + e < T) {
            n++;
            continue;
        }
        // 8.3 Exchange pruning.
        const int piece = pos.board[from];
        const bool capture = pos.board[to] != EMPTY && move_kind(m) != MOVE_CASTLE;
        const bool quiet = !capture && !(m & MOVE_SPECIAL);
        if (!(capture && (depth > 5 || (entry & CATEGORY_MASK))) && !discovers && piece != C::king &&
            move_kind(m) != MOVE_EP && m != hash_move && !see_ok<Us>(pos, m)) {
            n++;
            continue;
        }
        // 8.4 Make and test.
        if (!make_and_test<Us>(pos, m, beta - 150, beta + 150)) continue;
        int v;
        if (gives_check<Us>(pos)) {
            // 8.5 The gain stage's checks were tried already as quiet checks.
            if (mp.stage == PICK_GAIN_QUIET) {
                unmake_move<Us>(pos, m);
                continue;
            }
            // 8.6
            v = -search_low_check<Them>(pos, 1 - beta, depth - 1);
        } else if (n >= depth && 2 * depth - pos.state->eval < K) {
            // 8.7 Late futility against the child's static score.
            unmake_move<Us>(pos, m);
            n++;
            continue;
        } else {
            // 8.8
            v = depth <= 3 ? -qsearch<Them>(pos, 1 - beta, 0) : -search_low<Them>(pos, 1 - beta, depth - 2);
        }
        // 8.9
        n++;
        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;
        // 8.10-8.11
        if (v >= beta) {
            if (quiet) reward_quiet(pos, m, depth);
            hash_store_lower(key, m, depth, v);
            return v;
        }
        if (v > best) best = v;
        if (quiet) penalise_quiet(pos, m, depth, e, beta);
    }

    // 9. No move at all with the full sequence: stalemate. (The sequence is
    // remembered from the start: an exhausted picker may have moved on to
    // PICK_DONE whichever sequence it ran.)
    if (n == 0 && full_sequence) return 0;
    hash_store_upper(key, depth, best);
    return best;
}

// Low-depth search, side to move in check: every evasion, hash move first.
template <Side Us> int search_low_check(Position& pos, int beta, int depth) {
    using C = Colour<Us>;
    constexpr Side Them = C::them;

    // 1.
    int result;
    if (bound_out_of_range(beta, result)) return result;
    if (pos.stop || is_draw(pos)) return 0;
    if (at_search_limit(pos)) return pos.state->eval;

    // 2. Table probe: only bounds with a non-zero depth count; no refresh.
    const uint64_t key = pos.state->key;
    uint32_t hash_move;
    if (probe<true>(pos, key, beta, depth, result, hash_move)) return result;
    if (tablebase_answers(pos, depth, result)) return result;
    if (hash_move && !pseudo_legal<Us>(pos, hash_move)) hash_move = 0;

    // 3.
    int best = mated_in(pos);
    int pruned = 0;
    const int store_depth = depth > 1 ? depth : 1;

    // 4. The hash move, then the ordered evasions.
    MoveEntry list[PICKER_LIST_SIZE + 1];
    MoveEntry* moves = list + 1;
    MoveEntry* end = gen_evasions<Us>(pos, moves, ~Bitboard(0));
    end = order_evasions(pos, moves, end, hash_move);
    if (hash_move) *--moves = hash_move;

    // 5.
    for (MoveEntry* p = moves; p < end; p++) {
        const MoveEntry entry = *p;
        const Move m = Move(entry & MOVE_MASK);
        if (is_reversal(pos, m, beta)) {
            if (best < 0) best = 0;
            continue;
        }
        if ((entry & ENTRY_FLAG) && beta > VALUE_MATED_LIMIT && m != hash_move && !see_ok<Us>(pos, m)) {
            pruned++;
            continue;
        }
        if (!make_and_test<Us>(pos, m, beta - 150, beta + 150)) continue;
        const int x = material_phase(pos.state->material_index) >= 18 ? 1 : 0;
        int v;
        if (gives_check<Us>(pos)) {
            v = -search_low_check<Them>(pos, 1 - beta, depth - 1 + x);
        } else {
            const int d = depth - 2 + x;
            v = d <= 1 ? -qsearch<Them>(pos, 1 - beta, 0) : -search_low<Them>(pos, 1 - beta, d);
        }
        unmake_move<Us>(pos, m);
        if (pos.stop) return 0;
        if (fail_high(key, m, store_depth, v, beta, best)) return v;
    }

    // 6. A pruned evasion may have saved the position: claim no mate then.
    if (pruned > 0 && best < VALUE_MATED_LIMIT) best = beta - 1;
    hash_store_upper(key, store_depth, best);
    return best;
}

template int search_low<WHITE>(Position&, int, int);
template int search_low<BLACK>(Position&, int, int);
template int search_low_check<WHITE>(Position&, int, int);
template int search_low_check<BLACK>(Position&, int, int);

int search_low_white(Position& pos, int beta, int depth) { return search_low<WHITE>(pos, beta, depth); }
int search_low_black(Position& pos, int beta, int depth) { return search_low<BLACK>(pos, beta, depth); }
int search_low_check_white(Position& pos, int beta, int depth) {
    return search_low_check<WHITE>(pos, beta, depth);
}
int search_low_check_black(Position& pos, int beta, int depth) {
    return search_low_check<BLACK>(pos, beta, depth);
}
