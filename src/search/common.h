// Rules shared by every zero-window and PV search: the bound clamp, the draw
// tests, the depth limit, the reversal rule, the make-and-test step and the
// history/killer bookkeeping, plus the search-wide constants.
//
// Everything here is inline: these run at every node.
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/make_move.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "movegen/picker.h"
#include "movegen/see.h"
#include "search/syzygy.h"
#include "search/tt.h"

// Zero-window bounds are clamped into (-29999, 29999): no score lies outside.
constexpr int VALUE_BOUND = VALUE_MATE - 1;
// A side mated at distance ply from the root scores ply - VALUE_MATE.
constexpr int VALUE_MATED_LIMIT = -25000; // below this a value is a mate score
// Starting best value of the searches that keep one ("no move searched yet").
constexpr int VALUE_NONE = -32750;
// Quiet-move test on a move code: not en passant, not a promotion.
constexpr uint32_t MOVE_SPECIAL = 0x6000;

// Per-side dispatch of the picker, the stored-move test and the exchange test,
// so that the search templates read the same for both sides.
template <Side Us> inline uint32_t pick_next(Position& pos, MovePicker& mp) {
    if constexpr (Us == WHITE)
        return next_move_white(pos, mp);
    else
        return next_move_black(pos, mp);
}
template <Side Us> inline bool pseudo_legal(const Position& pos, uint32_t m) {
    if constexpr (Us == WHITE)
        return is_pseudo_legal_white(pos, m);
    else
        return is_pseudo_legal_black(pos, m);
}
template <Side Us> inline bool see_ok(const Position& pos, uint32_t m) {
    if constexpr (Us == WHITE)
        return see_white(pos, m);
    else
        return see_black(pos, m);
}

inline int mated_in(const Position& pos) { return int(pos.ply) - VALUE_MATE; }

// The move slot of the record above the current one: make writes each move it
// plays there, so after a move loop it holds the last move tried (the refutation
// after a fail high). The searches clear it on entry and the probe writes the hash
// move into it, so that internal iterative deepening can read it back.
inline uint16_t& best_move_slot(Position& pos) { return pos.state[1].move; }

// C1: zero-window bounds outside the score range answer at once.
inline bool bound_out_of_range(int beta, int& result) {
    if (beta < -VALUE_BOUND) {
        result = -VALUE_BOUND;
        return true;
    }
    if (beta > VALUE_BOUND) {
        result = VALUE_BOUND;
        return true;
    }
    return false;
}

// C3 and C4: fifty-move rule, then a repetition of the position 4, 6, 8, ...
// plies back within the reversible stretch. One earlier occurrence is enough.
inline bool is_draw(const Position& pos) {
    const PositionState* st = pos.state;
    if (st->reversible >= 100) return true;
    if (st->reversible >= 4) {
        const uint64_t key = st->key;
        const uint64_t limit =
            st->reversible < pos.key_history_count ? st->reversible : pos.key_history_count;
        for (uint64_t i = 4; i <= limit; i += 2)
            if (pos.key_history[pos.key_history_count - i] == key) return true;
    }
    return false;
}

// The line has reached the end of the position's storage: the deepest ply, the
// last slot of the key history, or the record below the last of the state stack
// (so that the move slot above the current record always exists). The searches
// then return the static evaluation instead of making another move.
inline bool at_search_limit(const Position& pos) {
    return pos.ply >= MAX_PLY || pos.state - pos.state_stack >= STATE_STACK_SIZE - 2 ||
           pos.key_history_count >= uint64_t(KEY_HISTORY_SIZE - 1);
}

// Endgame tablebases below the root (PV, cut, all and low-depth nodes, not
// the exclusion searches, whose value leaves a move out): where the tables
// answer, their value ends the node. It is stored as the bound it is: a win
// is at least the tables' value (the search may still find a mate), a loss
// at most, a draw exactly.
inline bool tablebase_answers(Position& pos, int depth, int& value) {
    if (!syzygy_probe_due(pos, depth) || pos.stop || !syzygy_probe_search(pos, value)) return false;
    if (value > 0)
        hash_store_lower(pos.state->key, 0, depth, value);
    else if (value < 0)
        hash_store_upper(pos.state->key, depth, value);
    else
        hash_store_exact(pos, 0, depth, value);
    return true;
}

// C5: the exact reverse of the side's own previous move, capturing nothing, can at
// best repeat the position. Tested only when bound > 0 and reversible >= 2.
inline bool is_reversal(const Position& pos, uint32_t m, int bound) {
    if (bound <= 0 || pos.state->reversible < 2 || pos.state == pos.state_stack) return false;
    const uint32_t prev = pos.state[-1].move;
    return move_from(m) == move_to(prev) && move_to(m) == move_from(prev) && pos.board[move_to(m)] == EMPTY;
}

// C7 after a move by Us: the opponent's king is in check in the new record.
template <Side Us> inline bool gives_check(const Position& pos) {
    return Colour<Us>::enemy_king_checkers(pos.state) != 0;
}

// The side to move is in check (read from the evaluated current record).
template <Side Us> inline bool in_check(const Position& pos) {
    return Colour<Us>::own_king_checkers(pos.state) != 0;
}

// "S has pieces": the side's bit of material_flags (bit 1 White, bit 0 Black).
template <Side Us> inline bool has_pieces(const Position& pos) {
    return (pos.state->material_flags & (Us == WHITE ? MF_WHITE_PIECES : MF_BLACK_PIECES)) != 0;
}

// The side owns a knight, bishop, rook or queen (read from the bitboards).
template <Side Us> inline bool owns_piece(const Position& pos) {
    using C = Colour<Us>;
    return (pos.piece_bb[C::knight] | pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark] |
            pos.piece_bb[C::rook] | pos.piece_bb[C::queen]) != 0;
}

// A move that is neither a capture nor en passant nor a promotion (castling is
// quiet, also in Chess960 where it is coded as king takes own rook). Tested
// before the move is made or after it is taken back.
inline bool is_quiet(const Position& pos, uint32_t m) {
    return (pos.board[move_to(m)] == EMPTY || move_kind(m) == MOVE_CASTLE) && (m & MOVE_SPECIAL) == 0;
}

// C6: make the move, bring the child's table bucket into cache, evaluate the new
// position with the lazy window (lo, hi) and take the move back if it left the
// mover's own king in check. Returns whether the move stands (is made).
template <Side Us> inline bool make_and_test(Position& pos, Move m, int lo, int hi) {
    make_move<Us>(pos, m);
    hash_prefetch(pos.state->key);
    evaluate(pos, lo, hi, m);
    if (Colour<Us>::own_king_checkers(pos.state)) {
        unmake_move<Us>(pos, m);
        return false;
    }
    return true;
}

// C8: a quiet move produced a fail high at this depth (called with the move taken
// back, so the moving piece stands on its origin again).
inline void reward_quiet(Position& pos, uint32_t m, int depth) {
    history_reward(pos, pos.board[move_from(m)], move_to(m), depth);
    update_killers(pos.state, Move(m & MOVE_MASK));
}

// C9: a quiet move was searched and failed low; penalised only when the static
// evaluation e was close to the bound.
inline void penalise_quiet(Position& pos, uint32_t m, int depth, int e, int bound) {
    if (e > bound - 50) history_penalty(pos, pos.board[move_from(m)], move_to(m), depth);
}

// The value v of move m in a zero-window node: raises best; at beta or above
// the lower bound is stored with the move and true returned (the node returns v).
inline bool fail_high(uint64_t key, uint32_t m, int depth, int v, int beta, int& best) {
    if (v <= best) return false;
    best = v;
    if (v < beta) return false;
    hash_store_lower(key, m, depth, v);
    return true;
}

// Selection step over a move list ended by 0: returns the greatest entry at or
// after `cursor` (0 at the end) and advances the cursor past it. The remaining
// entries keep their places except for the swaps of the scan, which suits lists
// that are usually abandoned after the first few moves.
inline MoveEntry take_best(MoveEntry*& cursor) {
    MoveEntry best = *cursor;
    if (!best) return 0;
    for (MoveEntry* q = ++cursor; *q; q++)
        if (*q > best) {
            const MoveEntry t = *q;
            *q = best;
            best = t;
        }
    return best;
}

// Insertion sort, descending as unsigned numbers, of [begin, end).
inline void sort_descending(MoveEntry* begin, MoveEntry* end) {
    for (MoveEntry* p = begin + 1; p < end; p++) {
        const MoveEntry e = *p;
        MoveEntry* q = p;
        while (q > begin && q[-1] < e) {
            *q = q[-1];
            q--;
        }
        *q = e;
    }
}

// Orders an evasion list for the in-check searches: the hash move is removed (it
// is searched first on its own), scored captures (above 0x80000000) keep their
// key, the killers go next, the other moves by half their history value; then
// the list is sorted best first. Returns the new end (the terminator).
inline MoveEntry* order_evasions(const Position& pos, MoveEntry* begin, MoveEntry* end, uint32_t hash_move) {
    const uint32_t k1 = pos.state->killer1, k2 = pos.state->killer2;
    const uint16_t(&hist)[16][64] = thread_tables[pos.thread_index].history;
    MoveEntry* out = begin;
    for (MoveEntry* p = begin; p < end; p++) {
        MoveEntry e = *p;
        const uint32_t m = e & MOVE_MASK;
        if (m == hash_move) continue;
        if (e <= 0x80000000u) {
            if (m == k1)
                e |= 0x7fff8000u;
            else if (m == k2)
                e |= 0x7fff0000u;
            else
                e = (e & 0xffffu) | (uint32_t(hist[pos.board[move_from(m)]][move_to(m)] >> 1) << 16);
        }
        *out++ = e;
    }
    *out = 0;
    sort_descending(begin, out);
    return out;
}
