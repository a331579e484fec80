// The staged move picker, the pseudo-legality test for stored moves, the quiet
// list sort and the history/killer bookkeeping.
//
// The picker generates lazily: the hash move is tried before anything is
// generated, captures are handed out best first by one selection scan each
// (cut-offs usually come early, so the list is never fully sorted), killers come
// before the quiet moves are generated, and captures that fail the exchange test
// wait until the very end.
#include "movegen/picker.h"

#include "board/castling.h"
#include "board/colour.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "movegen/see.h"

void reset_history() {
    for (int t = 0; t < thread_tables_ready; t++)
        for (auto& piece : thread_tables[t].history)
            for (auto& v : piece) v = HISTORY_START;
}

// ---------------------------------------------------------------------------
// Pseudo-legality of a stored move.
//
// Besides the piece geometry the test insists on a move kind that make_move can
// play for the piece: promotions only by a pawn reaching the last rank, en
// passant only onto ep_square from a square that attacks it, castling only as
// the game's own castling code and not out of check, and the plain kind for every
// other piece move. A stored move (hash entry, killer of a sibling position)
// may carry any 15-bit code, and playing an impossible kind would corrupt the
// board.
template <Side Us> bool is_pseudo_legal(const Position& pos, uint32_t move) {
    using C = Colour<Us>;
    const int f = move_from(move), t = move_to(move), kind = move_kind(move);
    const int p = pos.board[f], q = pos.board[t];
    const PositionState* st = pos.state;
    const Bitboard enemy_attacks = C::enemy_attacks(st);

    // 1. Own piece on f; t empty or an enemy piece other than the king (but the
    // own rook for a castling move in Chess960).
    if (p == EMPTY || (p & 8) != C::offset) return false;

    // 4. Castling: exactly the code this game's rules give the right, the right
    // held, the king not in check and the way clear.
    if (kind == MOVE_CASTLE) {
        const int i = castling_index<Us>(f, t);
        const CastlingRule& r = castling.rule[i];
        return (move & MOVE_MASK) == r.move && (st->castling & (1 << i)) && !(enemy_attacks & bit(f)) &&
               castling_path_clear<Us>(pos, r, enemy_attacks);
    }
    if (q != EMPTY && ((q & 8) == C::offset || q == C::enemy_king)) return false;

    // 2. Pawns. Squares from which an own pawn attacks t.
    if (p == C::pawn) {
        const Bitboard capture_from = Us == WHITE ? BLACK_PAWN_ATTACKS[t] : WHITE_PAWN_ATTACKS[t];
        const bool last_rank = rank_of(t) == C::promotion_rank;
        if (last_rank != ((kind & MOVE_PROMO_FLAG) != 0)) return false;
        if (kind == MOVE_EP) return t == st->ep_square && t != 0 && (capture_from & bit(f));
        if (kind != MOVE_NORMAL && !(kind & MOVE_PROMO_FLAG)) return false;
        if (capture_from & bit(f)) return q != EMPTY;
        if (f == t - C::up) return q == EMPTY;
        if (f == t - 2 * C::up)
            return rank_of(f) == C::relative_rank(1) && pos.board[t - C::up] == EMPTY && q == EMPTY;
        return false;
    }

    if (kind != MOVE_NORMAL) return false;

    // 3, 5. Pieces.
    switch (p & 7) {
    case W_KNIGHT:
        return (KNIGHT_ATTACKS[f] & bit(t)) != 0;
    case W_BISHOP_LIGHT:
    case W_BISHOP_DARK:
        return (bishop_attacks(pos, f) & bit(t)) != 0;
    case W_ROOK:
        return (rook_attacks(pos, f) & bit(t)) != 0;
    case W_QUEEN:
        return (queen_attacks(pos, f) & bit(t)) != 0;
    case W_KING:
        return (KING_ATTACKS[f] & bit(t)) && !(enemy_attacks & bit(t));
    default:
        return false;
    }
}

template bool is_pseudo_legal<WHITE>(const Position&, uint32_t);
template bool is_pseudo_legal<BLACK>(const Position&, uint32_t);

bool is_pseudo_legal_white(const Position& pos, uint32_t move) { return is_pseudo_legal<WHITE>(pos, move); }
bool is_pseudo_legal_black(const Position& pos, uint32_t move) { return is_pseudo_legal<BLACK>(pos, move); }

// ---------------------------------------------------------------------------
// Quiet list: drop the hash move and the killers, then sort descending. The
// entries are distinct (each carries its own move), so every entry's place is
// the number of entries greater than it: the sort counts those with a branch-free
// scan the compiler vectorises, instead of an insertion sort whose data-dependent
// branches mispredict on every shift.
void sort_quiet_moves(MoveEntry* begin, MoveEntry* end, uint32_t hash_move, uint32_t killer1,
                      uint32_t killer2) {
    constexpr int LANES = 16; // the scan runs over whole vectors; the padding holds zeros
    const int n = int(end - begin);
    if (n == 0) return;
    alignas(64) MoveEntry keys[PICKER_LIST_SIZE + LANES];
    const int padded = (n + LANES - 1) & ~(LANES - 1);
    for (int i = 0; i < n; i++) {
        const MoveEntry e = begin[i];
        const uint32_t m = e & MOVE_MASK;
        // An excluded entry becomes 0, which counts as greater than nothing.
        keys[i] = (m == hash_move || m == killer1 || m == killer2) ? 0 : e;
    }
    for (int i = n; i < padded; i++) keys[i] = 0;
    for (int i = 0; i < n; i++) begin[i] = 0;
    for (int i = 0; i < n; i++) {
        const MoveEntry e = keys[i];
        if (!e) continue;
        int place = 0;
        for (int j = 0; j < padded; j++) place += keys[j] > e;
        begin[place] = e;
    }
}

// ---------------------------------------------------------------------------
// History and killers.
void history_reward(Position& pos, int piece, int to, int depth) {
    uint16_t& h = thread_tables[pos.thread_index].history[piece][to];
    h = uint16_t(h + ((65280 - h) * depth) / 256);
}

void history_penalty(Position& pos, int piece, int to, int depth) {
    uint16_t& h = thread_tables[pos.thread_index].history[piece][to];
    h = uint16_t(h - (h * depth) / 256);
}

void update_killers(PositionState* st, Move m) {
    if (m != st->killer1) {
        st->killer2 = st->killer1;
        st->killer1 = m;
    }
}

// ---------------------------------------------------------------------------
// The picker.
namespace {

// Hands out the greatest entry from `index` on by one scan: every greater
// entry met swaps places with the one carried, so the list from `index` on
// still holds all the others. 0 when the list is exhausted.
inline MoveEntry select_best(MovePicker& mp) {
    MoveEntry e = mp.moves[mp.index];
    if (e == 0) return 0;
    mp.index++;
    for (MoveEntry* p = mp.moves + mp.index; *p; p++) {
        if (*p > e) {
            const MoveEntry g = *p;
            *p = e;
            e = g;
        }
    }
    return e;
}

// Next capture of the list other than the hash move.
inline MoveEntry next_capture(MovePicker& mp) {
    MoveEntry e;
    while ((e = select_best(mp)) != 0 && (e & MOVE_MASK) == uint32_t(mp.hash_move)) {}
    return e;
}

template <Side Us> inline bool killer_playable(const Position& pos, const MovePicker& mp, uint32_t k) {
    // A killer is a quiet move: its destination is empty, but for Chess960
    // castling, which takes the own rook (the quiet list leaves killers out, so
    // refusing one here would lose the move).
    return k != 0 && k != uint32_t(mp.hash_move) &&
           (pos.board[move_to(k)] == EMPTY || move_kind(k) == MOVE_CASTLE) && is_pseudo_legal<Us>(pos, k);
}

// A list stage: the next entry, or 0 at the terminator. The index stays on
// the terminator, so a further call answers 0 again instead of reading past
// the list; the stage is left as it is (searches read it after the last move).
inline MoveEntry next_listed(MovePicker& mp, const MoveEntry* list) {
    const MoveEntry e = list[mp.index];
    if (e) mp.index++;
    return e;
}

} // namespace

template <Side Us> uint32_t next_move(Position& pos, MovePicker& mp) {
    using C = Colour<Us>;
    for (;;) {
        switch (mp.stage) {
        case PICK_HASH:
        case PICK_TARGET_HASH:
        case PICK_GAIN_HASH:
            mp.stage++;
            if (mp.hash_move && is_pseudo_legal<Us>(pos, mp.hash_move)) return mp.hash_move;
            break;

        case PICK_CAPTURES_GEN:
        case PICK_GAIN_GEN:
            mp.stage++;
            mp.index = 0;
            gen_captures<Us>(pos, mp.moves, C::enemy(pos));
            break;

        case PICK_GOOD_CAPTURES: {
            MoveEntry e;
            while ((e = next_capture(mp)) != 0) {
                if ((e & CATEGORY_MASK) || see<Us>(pos, e)) return e;
                mp.bad_captures[mp.bad_count++] = e;
            }
            mp.stage = PICK_KILLER2;
            const uint32_t k = pos.state->killer1;
            if (killer_playable<Us>(pos, mp, k)) return k;
            break;
        }

        case PICK_KILLER2: {
            mp.stage = PICK_QUIET_GEN;
            const uint32_t k = pos.state->killer2;
            if (killer_playable<Us>(pos, mp, k)) return k;
            break;
        }

        case PICK_QUIET_GEN: {
            mp.stage = PICK_QUIET;
            mp.index = 0;
            MoveEntry* end = gen_quiet<Us>(pos, mp.moves);
            sort_quiet_moves(mp.moves, end, uint32_t(mp.hash_move), pos.state->killer1, pos.state->killer2);
            break;
        }

        case PICK_QUIET:
            if (const MoveEntry e = mp.moves[mp.index]) {
                mp.index++;
                return e;
            }
            mp.bad_captures[mp.bad_count] = 0;
            mp.index = 0;
            mp.stage = PICK_BAD_CAPTURES;
            break;

        case PICK_BAD_CAPTURES:
            return next_listed(mp, mp.bad_captures);

        case PICK_TARGET_GEN:
            mp.stage = PICK_TARGET_CAPTURES;
            mp.index = 0;
            gen_captures<Us>(pos, mp.moves, mp.target_mask);
            break;

        case PICK_TARGET_CAPTURES:
        case PICK_GAIN_CAPTURES: {
            if (const MoveEntry e = next_capture(mp)) return e;
            const Bitboard mask = mp.stage == PICK_TARGET_CAPTURES ? mp.target_mask : C::enemy(pos);
            mp.stage++;
            mp.index = 0;
            gen_quiet_checks<Us>(pos, mp.moves, mask);
            break;
        }

        case PICK_TARGET_CHECKS:
        case PICK_LIST:
        case PICK_GAIN_QUIET:
            return next_listed(mp, mp.moves);

        case PICK_GAIN_CHECKS:
            if (const MoveEntry e = mp.moves[mp.index]) {
                mp.index++;
                return e;
            }
            mp.index = 0;
            mp.stage = PICK_GAIN_QUIET;
            gen_quiet_by_gain<Us>(pos, mp.moves, mp.gain_threshold);
            return next_listed(mp, mp.moves);

        default:
            return 0;
        }
    }
}

template uint32_t next_move<WHITE>(Position&, MovePicker&);
template uint32_t next_move<BLACK>(Position&, MovePicker&);

uint32_t next_move_white(Position& pos, MovePicker& mp) { return next_move<WHITE>(pos, mp); }
uint32_t next_move_black(Position& pos, MovePicker& mp) { return next_move<BLACK>(pos, mp); }
