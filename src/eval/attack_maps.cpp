// Attack, pin and check maps without scoring. One pass per side: knights, the
// diagonal sliders (bishops and queens), the orthogonal sliders (rooks and
// queens), then the pawns as a set; every attack set comes from the geometry
// tables.
#include "eval/attack_maps.h"

#include "board/colour.h"
#include "board/tables.h"

namespace {

// Pieces of side Us against the enemy king: Us's attack set, the checkers of
// the enemy king, and the squares standing alone between one of Us's sliders
// and the enemy king (their pinner entries name the slider).
template <Side Us> void side_maps(Position& pos, Bitboard& attacks, Bitboard& checkers, Bitboard& blockers) {
    using C = Colour<Us>;
    const int ksq = C::enemy_king_sq(pos);
    const Bitboard kbit = bit(ksq);
    uint8_t* const pinner = Us == WHITE ? pos.black_king_pinner : pos.white_king_pinner;

    Bitboard a = 0, chk = 0, blk = 0;

    for (Bitboard b = pos.piece_bb[C::knight]; b;) {
        const int s = pop_lsb(b);
        const Bitboard att = KNIGHT_ATTACKS[s];
        a |= att;
        if (att & kbit) chk |= bit(s);
    }

    // Sliders by line kind. A queen is visited once per kind; its two rays are
    // disjoint, so the king can lie on at most one of them and the queen either
    // checks along that ray, or finds its blocker there, or neither.
    Bitboard king_line = 0;
    bool have_line = false;
    for (Bitboard b = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark] | pos.piece_bb[C::queen];
         b;) {
        const int s = pop_lsb(b);
        const Bitboard att = bishop_attacks(pos, s);
        a |= att;
        if (att & kbit) {
            chk |= bit(s);
        } else if (BISHOP_EMPTY[s] & kbit) {
            if (!have_line) king_line = bishop_attacks(pos, ksq), have_line = true;
            const Bitboard n = att & king_line;
            blk |= n;
            if (n) pinner[lsb(n)] = uint8_t(s);
        }
    }
    have_line = false;
    for (Bitboard b = pos.piece_bb[C::rook] | pos.piece_bb[C::queen]; b;) {
        const int s = pop_lsb(b);
        const Bitboard att = rook_attacks(pos, s);
        a |= att;
        if (att & kbit) {
            chk |= bit(s);
        } else if (ROOK_EMPTY[s] & kbit) {
            if (!have_line) king_line = rook_attacks(pos, ksq), have_line = true;
            const Bitboard n = att & king_line;
            blk |= n;
            if (n) pinner[lsb(n)] = uint8_t(s);
        }
    }

    // Pawns: captures towards the h-file and towards the a-file; a pawn on the
    // last rank shifts off the board and contributes nothing.
    const Bitboard pawns = pos.piece_bb[C::pawn];
    Bitboard pa;
    if constexpr (Us == WHITE)
        pa = ((pawns & ~FILE_MASK[7]) << 9) | ((pawns & ~FILE_MASK[0]) << 7);
    else
        pa = ((pawns & ~FILE_MASK[7]) >> 7) | ((pawns & ~FILE_MASK[0]) >> 9);
    a |= pa;
    // The squares from which a pawn of Us attacks the king are the enemy pawn's
    // own capture squares from the king.
    chk |= pawns & (Us == WHITE ? BLACK_PAWN_ATTACKS[ksq] : WHITE_PAWN_ATTACKS[ksq]);

    attacks |= a;
    checkers |= chk;
    blockers = blk;
}

} // namespace

void compute_attack_maps(Position& pos) {
    PositionState* st = pos.state;
    const int wk = pos.white_king_sq, bk = pos.black_king_sq;
    const bool adjacent = (KING_ATTACKS[wk] & bit(bk)) != 0;

    st->white_attacks = KING_ATTACKS[wk];
    st->black_attacks = KING_ATTACKS[bk];
    st->black_king_checkers = adjacent ? bit(wk) : 0;
    st->white_king_checkers = adjacent ? bit(bk) : 0;

    side_maps<WHITE>(pos, st->white_attacks, st->black_king_checkers, st->black_king_blockers);
    side_maps<BLACK>(pos, st->black_attacks, st->white_king_checkers, st->white_king_blockers);
}
