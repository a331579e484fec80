// King and pawn endings.
#include "eval/endings.h"

#include "board/colour.h"
#include "board/tables.h"
#include "eval/kpk.h"
#include "eval/material.h"

namespace {

constexpr Bitboard H_FILE_BITS = FILE_A << 7;

// The file masks stop an a-pawn or h-pawn capture from wrapping round to the opposite edge of the
// board.
inline Bitboard white_pawn_attacks(Bitboard p) { return ((p & ~FILE_A) << 7) | ((p & ~H_FILE_BITS) << 9); }
inline Bitboard black_pawn_attacks(Bitboard p) { return ((p & ~FILE_A) >> 9) | ((p & ~H_FILE_BITS) >> 7); }

// Keeps v in White's view until the final store. Race bonuses are added after scaling, so scale
// does not shrink them; the draw rules and the KPK result come last because they override
// everything before them.
template <Side Us> void pawn_ending(Position& pos, int m, int scale, PawnHashEntry& e) {
    PositionState* st = pos.state;
    if (!pawn_entry_valid(pos, e)) evaluate_pawns(pos, e);
    st->white_king_blockers = st->black_king_blockers = 0;

    const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
    const int wk = pos.white_king_sq, bk = pos.black_king_sq;
    const int d = int16_t(score_endgame(e.pawn_score) + score_endgame(st->pst_score));

    // Pawns that win a promotion race: escorted by their king, or free to run
    // with the enemy king outside their square.
    constexpr int white_mover = Us == WHITE ? 0 : 1, black_mover = Us == BLACK ? 0 : 1;
    // Rank index of the furthest winning runner, Black's counted from its own side; 0 means none.
    int g = 0, l = 0;
    for (unsigned files = e.white_passed_files; files; files &= files - 1) {
        const int sq = msb(wp & FILE_MASK[__builtin_ctz(files)]);
        if ((ESCORT_ZONE_WHITE[sq] & bit(wk)) || (!(pos.piece_bb[WHITE_PIECES] & RAY_NORTH[sq]) &&
                                                  (OUTSIDE_SQUARE_WHITE[sq][white_mover] & bit(bk))))
            g = rank_of(sq) > g ? rank_of(sq) : g;
    }
    for (unsigned files = e.black_passed_files; files; files &= files - 1) {
        const int sq = lsb(bp & FILE_MASK[__builtin_ctz(files)]);
        if ((ESCORT_ZONE_BLACK[sq] & bit(bk)) || (!(pos.piece_bb[BLACK_PIECES] & RAY_SOUTH[sq]) &&
                                                  (OUTSIDE_SQUARE_BLACK[sq][black_mover] & bit(wk))))
            l = 7 - rank_of(sq) > l ? 7 - rank_of(sq) : l;
    }

    int v = (m + d) * scale / 128;
    // Rank masks: pawns on rank index n or below / n or above (White's side).
    auto at_or_below = [](int n) { return n >= 7 ? ~0ULL : ~RANKS_ABOVE[n]; };
    auto at_or_above = [](int n) { return n <= 0 ? ~0ULL : ~RANKS_BELOW[n]; };
    if constexpr (Us == WHITE) {
        // The mover needs only a one-rank lead, and no enemy pawn, passed or not, may be as far
        // advanced. With g = 5, a black pawn on rank index 2 or lower cancels the bonus of 50 * 5
        // + 150 = 400. The side not to move must lead by two ranks.
        if (l < g && !(bp & at_or_below(7 - g))) v += 50 * g + 150;
        if (g + 1 < l && !(wp & at_or_above(l - 1))) v -= 50 * l + 150;
    } else {
        if (l + 1 < g && !(bp & at_or_below(8 - g))) v += 50 * g + 150;
        if (g < l && !(wp & at_or_above(l))) v -= 50 * l + 150;
    }

    st->white_attacks = white_pawn_attacks(wp) | KING_ATTACKS[wk];
    st->black_attacks = black_pawn_attacks(bp) | KING_ATTACKS[bk];
    st->black_king_checkers = wp & BLACK_PAWN_ATTACKS[bk];
    st->white_king_checkers = bp & WHITE_PAWN_ATTACKS[wk];
    if (KING_ATTACKS[wk] & bit(bk)) {
        st->black_king_checkers |= bit(wk);
        st->white_king_checkers |= bit(bk);
    }

    const bool single_pawn = (st->material_flags & MF_CLASS_MASK) == EC_SINGLE_PAWN;
    // Also ensures that the winning side has a pawn below, so the rook-file tests cannot pass on
    // an empty set and lsb gets a nonzero board.
    if ((v > 0 && !wp) || (v < 0 && !bp)) v = 0;
    if (v > 0) {
        if (!(wp & ~H_FILE_BITS) && (KING_ZONE[H8] & bit(bk))) v = 0;
        if (!(wp & ~FILE_A) && (KING_ZONE[A8] & bit(bk))) v = 0;
        if (single_pawn) {
            const int p = lsb(wp);
            // Replaces v entirely, including a zero from the rook-file tests.
            v = kpk_win(Us == WHITE, wk, bk, p) ? score_endgame(st->pst_score) + 75 * rank_of(p) + 250 : 0;
        }
    } else if (v < 0) {
        if (!(bp & ~H_FILE_BITS) && (KING_ZONE[H1] & bit(wk))) v = 0;
        if (!(bp & ~FILE_A) && (KING_ZONE[A1] & bit(wk))) v = 0;
        if (single_pawn) {
            // Turning the board by 180 degrees lets the White-only probe serve Black: a pawn on e2
            // (12) becomes d7 (51), rank index 6, giving -75 * 6 - 250 = -700 before the
            // piece-square term.
            const int p = 63 - lsb(bp);
            v = kpk_win(Us == BLACK, 63 - bk, 63 - wk, p)
                    ? score_endgame(st->pst_score) - 75 * rank_of(p) - 250
                    : 0;
        }
    }
    st->eval = Us == WHITE ? v : -v;
}

} // namespace

void evaluate_pawn_ending_white(Position& pos, int m, int scale, PawnHashEntry& entry) {
    pawn_ending<WHITE>(pos, m, scale, entry);
}
void evaluate_pawn_ending_black(Position& pos, int m, int scale, PawnHashEntry& entry) {
    pawn_ending<BLACK>(pos, m, scale, entry);
}
