// King and pawn against king, solved at start-up.
//
// The retrograde analysis runs pawn square by pawn square, from the seventh
// rank down, so that every position a pawn push leads to is already final.
// For one pawn square the positions are held as bitboards over the defending
// king's square, one per attacking king square: a king step of the defender
// is then a handful of shifts, and the fixed point of the win sets is reached
// in a few dozen cheap passes.
#include "eval/kpk.h"

#include "board/position.h"
#include "board/tables.h"

uint8_t kpk_attacker_to_move[KPK_SIZE];
uint8_t kpk_defender_to_move[KPK_SIZE];

namespace {

// Squares next to any square of b.
Bitboard neighbours(Bitboard b) {
    constexpr Bitboard NOT_A = ~FILE_A, NOT_H = ~(FILE_A << 7);
    return (((b << 1) | (b >> 7) | (b << 9)) & NOT_A) | (((b >> 1) | (b << 7) | (b >> 9)) & NOT_H) |
           (b << 8) | (b >> 8);
}

// Win sets by pawn square and attacking king square, over the defending king.
Bitboard win_attacker[64][64];
Bitboard win_defender[64][64];

void solve_pawn_square(int p) {
    const Bitboard pawn = bit(p);
    const Bitboard pawn_att = WHITE_PAWN_ATTACKS[p];
    const int rank = rank_of(p);
    Bitboard valid_att[64], valid_def[64], legal_def[64], lost[64];
    Bitboard* a = win_attacker[p];
    Bitboard* d = win_defender[p];

    for (int wk = 0; wk < 64; wk++) {
        a[wk] = d[wk] = 0;
        if (wk == p) {
            valid_att[wk] = valid_def[wk] = legal_def[wk] = lost[wk] = 0;
            continue;
        }
        const Bitboard taken = bit(wk) | KING_ATTACKS[wk] | pawn;
        valid_def[wk] = ~taken;
        valid_att[wk] = ~taken & ~pawn_att; // the defender is not in check with the attacker to move
        legal_def[wk] = ~(taken | pawn_att);
        // Defender to move next to an undefended pawn takes it.
        lost[wk] = (KING_ATTACKS[wk] & pawn) ? 0 : KING_ATTACKS[p];

        Bitboard w = 0;
        if (rank == 6) {
            const int q = p + 8;
            if (wk != q) w = ~bit(q) & ((KING_ATTACKS[wk] & bit(q)) ? ~0ULL : ~KING_ATTACKS[q]);
        } else if (wk != p + 8) {
            w = win_defender[p + 8][wk];
            if (rank == 1 && wk != p + 16) w |= win_defender[p + 16][wk] & ~bit(p + 8);
        }
        a[wk] = w & valid_att[wk];
    }

    for (bool changed = true; changed;) {
        changed = false;
        for (int wk = 0; wk < 64; wk++) {
            if (wk == p) continue;
            const Bitboard moves = legal_def[wk];
            const Bitboard v = valid_def[wk] & ~lost[wk] & neighbours(moves) & ~neighbours(moves & ~a[wk]);
            if (v != d[wk]) d[wk] = v, changed = true;
        }
        for (int wk = 0; wk < 64; wk++) {
            if (wk == p) continue;
            Bitboard w = a[wk];
            for (Bitboard steps = KING_ATTACKS[wk] & ~pawn; steps;) w |= d[pop_lsb(steps)];
            w &= valid_att[wk];
            if (w != a[wk]) a[wk] = w, changed = true;
        }
    }
}

} // namespace

void init_kpk() {
    for (int p = 55; p >= 8; p--) solve_pawn_square(p);
    for (int i = 0; i < KPK_SIZE; i++) kpk_attacker_to_move[i] = kpk_defender_to_move[i] = 0;
    for (int p = 8; p < 56; p++) {
        const int r = rank_of(p), f = file_of(p);
        for (int wk = 0; wk < 64; wk++) {
            for (int bk = 0; bk < 64; bk++) {
                const int index = (wk * 64 + bk) * 6 + r - 1;
                if (win_attacker[p][wk] & bit(bk)) kpk_attacker_to_move[index] |= uint8_t(1 << f);
                if (win_defender[p][wk] & bit(bk)) kpk_defender_to_move[index] |= uint8_t(1 << f);
            }
        }
    }
}
