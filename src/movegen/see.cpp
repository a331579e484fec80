// Static exchange test on the destination square of a move, without making it.
// The attacker sets are built with bitboard arithmetic on the current position;
// sliders hidden behind a piece that leaves the line (x-rays) are added one
// table look-up at a time, and defenders pinned to their king across the line
// of the exchange are left out.
#include "movegen/see.h"

#include "board/colour.h"
#include "board/tables.h"

const int SEE_VALUE[16] = {0, 100, 325, 12345678, 325, 325, 500, 975,
                           0, 100, 325, 12345678, 325, 325, 500, 975};

namespace {

constexpr int KING_VALUE_DEFENDER = 12345; // a defender's king capture in the loop
constexpr int KING_VALUE_MOVER = 23456;    // the mover's king capture in the loop
constexpr int SEE_MARGIN = -60;

// Slider attacks from sq along one line type (0 a8-h1, 1 a1-h8, 2 rank, 3 file).
inline Bitboard line_attacks(const Position& pos, int sq, int type) {
    switch (type) {
    case LINE_DIAG_A8H1:
        return a8h1_line_attacks(sq, pos.occupied_a8h1);
    case LINE_DIAG_A1H8:
        return a1h8_line_attacks(sq, pos.occupied_a1h8);
    case LINE_RANK:
        return rank_line_attacks(sq, pos.occupied);
    default:
        return file_line_attacks(sq, pos.occupied_files);
    }
}

// The pieces of one side, cheapest kind first, as the exchange loop needs them.
struct SideSets {
    Bitboard pawns, knights, bishops, rooks, queens, king;
};

template <Side S> SideSets side_sets(const Position& pos) {
    using C = Colour<S>;
    return {pos.piece_bb[C::pawn],
            pos.piece_bb[C::knight],
            pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark],
            pos.piece_bb[C::rook],
            pos.piece_bb[C::queen],
            pos.piece_bb[C::king]};
}

// Takes the cheapest attacker of one side out of A and adds the slider it
// uncovers. Returns its exchange value, 0 when the side has no attacker.
// `king_value` is the value counted for a king capture.
inline int take_cheapest(const Position& pos, const SideSets& s, Bitboard& A, Bitboard R, Bitboard SD,
                         Bitboard SO, int t, int king_value) {
    Bitboard b;
    if ((b = A & s.pawns)) {
        A &= ~bit(lsb(b));
        return 100;
    }
    if ((b = A & s.knights)) {
        A &= ~bit(lsb(b));
        return 325;
    }
    int value;
    if ((b = A & s.bishops))
        value = 325;
    else if ((b = A & s.rooks))
        value = 500;
    else if ((b = A & s.queens))
        value = 975;
    else if ((b = A & s.king)) {
        A &= ~b;
        return king_value;
    } else
        return 0;
    int sq = lsb(b);
    A &= ~bit(sq);
    int type = LINE_TYPE[sq][t];
    A |= line_attacks(pos, sq, type) & R & (type < LINE_RANK ? SD : SO);
    return value;
}

} // namespace

template <Side Us> bool see(const Position& pos, uint32_t move) {
    using C = Colour<Us>;
    const int f = move_from(move), t = move_to(move);
    const PositionState* st = pos.state;

    // 1. Defenders pinned to their king along a line that does not run through t
    // cannot recapture, unless the moving piece is their pinner.
    const uint8_t* pinner = Us == WHITE ? pos.black_king_pinner : pos.white_king_pinner;
    const int their_king = C::enemy_king_sq(pos);
    Bitboard free = ~0ULL;
    for (Bitboard b = C::enemy_king_blockers(st) & C::enemy(pos); b;) {
        int d = pop_lsb(b);
        if (pinner[d] != f && LINE_TYPE[d][their_king] != LINE_TYPE[t][d]) free &= ~bit(d);
    }

    // 2. Material at stake.
    const int va = SEE_VALUE[pos.board[f]], vv = SEE_VALUE[pos.board[t]];
    const int d = va - vv;

    // 3. A pawn defending t refutes any piece worth more than a pawn beyond the victim.
    // Squares from which an enemy pawn attacks t are those an own pawn on t would attack.
    const Bitboard enemy_pawns =
        (Us == WHITE ? WHITE_PAWN_ATTACKS[t] : BLACK_PAWN_ATTACKS[t]) & pos.piece_bb[C::enemy_pawn] & free;
    if (d > 100 && enemy_pawns) return false;

    // 4. Knights.
    const Bitboard enemy_knights = pos.piece_bb[C::enemy_knight] & free;
    const Bitboard N = (pos.piece_bb[C::knight] | enemy_knights) & KNIGHT_ATTACKS[t];
    if (d > 325 && (N & enemy_knights)) return false;

    // 5. Diagonal sliders.
    const Bitboard own_queens = pos.piece_bb[C::queen];
    const Bitboard enemy_queens = pos.piece_bb[C::enemy_queen] & free;
    const Bitboard own_bishops = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark];
    const Bitboard enemy_bishops =
        (pos.piece_bb[C::enemy_bishop_light] | pos.piece_bb[C::enemy_bishop_dark]) & free;
    const Bitboard SD = own_bishops | own_queens | enemy_bishops | enemy_queens;
    const Bitboard SO =
        pos.piece_bb[C::rook] | own_queens | (pos.piece_bb[C::enemy_rook] & free) | enemy_queens;
    Bitboard A = N | (SD & bishop_attacks(pos, t));
    if (d > 325 && (A & enemy_bishops)) return false;

    // 6. Every other direct attacker, the moving piece still on f.
    const Bitboard own_pawns =
        (Us == WHITE ? BLACK_PAWN_ATTACKS[t] : WHITE_PAWN_ATTACKS[t]) & pos.piece_bb[C::pawn];
    A |= (SO & rook_attacks(pos, t)) | ((pos.piece_bb[W_KING] | pos.piece_bb[B_KING]) & KING_ATTACKS[t]) |
         enemy_pawns | own_pawns;

    // 7.
    Bitboard R = ~(bit(f) | bit(t));
    A &= R;

    // 8. The first slider behind the moving piece.
    const int line = LINE_TYPE[f][t];
    if (line != LINE_NONE) A |= line_attacks(pos, f, line) & R & (line < LINE_RANK ? SD : SO);

    // 9-10. Alternate recaptures, cheapest first, until the balance decides.
    const SideSets ours = side_sets<Us>(pos), theirs = side_sets<C::them>(pos);
    int b = vv - va;
    for (;;) {
        R &= ~A;
        int v = take_cheapest(pos, theirs, A, R, SD, SO, t, KING_VALUE_DEFENDER);
        if (v == 0) return true;
        b += v;
        if (b < SEE_MARGIN) return false;

        // Squares uncovered by the defender's recapture count as seen too, so a
        // piece counted once is never brought back by a later x-ray.
        R &= ~A;
        if ((A & (ours.pawns | ours.knights | ours.bishops | ours.rooks | ours.queens)) == 0 &&
            (A & ours.king)) {
            // Only the king is left: after a king's recapture by the defender the
            // mover's king cannot step next to it and keeps the gain.
            if (b > 6174) return true;
        }
        v = take_cheapest(pos, ours, A, R, SD, SO, t, KING_VALUE_MOVER);
        if (v == 0) return false;
        b -= v;
        if (b >= SEE_MARGIN) return true;
    }
}

template bool see<WHITE>(const Position&, uint32_t);
template bool see<BLACK>(const Position&, uint32_t);

bool see_white(const Position& pos, uint32_t move) { return see<WHITE>(pos, move); }
bool see_black(const Position& pos, uint32_t move) { return see<BLACK>(pos, move); }
