// Construction of the attack tables, the square-pair tables and the masks the
// evaluation reads. Runs once at start-up.
#include "board/tables.h"

#include <cstdlib>

#include "board/keys.h"

// Fills lookup tables indexed by square, square pair, file or rank, so that later code reads a
// mask instead of walking the board. Slider rows come from listing each line's squares in
// rotated-occupancy order and sliding over every 6-bit index. The other masks build on one
// another: single-square rays and king steps feed the square-pair tables, whose distances feed the
// pawn-ending masks, so the builders must run in that order. All of them write the file-scope
// arrays directly, and the Zobrist keys are drawn last.
Bitboard RANK_ATTACKS[64][64];
Bitboard FILE_ATTACKS[64][64];
Bitboard A8H1_ATTACKS[64][64];
Bitboard A1H8_ATTACKS[64][64];

Bitboard KNIGHT_ATTACKS[64];
Bitboard KING_ATTACKS[64];
Bitboard WHITE_PAWN_ATTACKS[64];
Bitboard BLACK_PAWN_ATTACKS[64];
Bitboard ROOK_EMPTY[64];
Bitboard BISHOP_EMPTY[64];
Bitboard NOT_ROOK_EMPTY[64];
Bitboard NOT_BISHOP_EMPTY[64];
Bitboard RAY_NORTH[64];
Bitboard RAY_SOUTH[64];
Bitboard PASSED_MASK_WHITE[64];
Bitboard PASSED_MASK_BLACK[64];

int8_t LINE_TYPE[64][64];
Bitboard BLOCK_OR_CAPTURE[64][64];
Bitboard EVASION_KING_SQUARES[64][64];
Bitboard BETWEEN[64][64];
// Runs from edge to edge and includes both squares, unlike BETWEEN, which excludes both; each is
// empty when the pair shares no line.
Bitboard LINE_THROUGH[64][64];
uint8_t DISTANCE[64][64];

Bitboard RAY_NORTH_EAST[64];
Bitboard RAY_NORTH_WEST[64];
Bitboard RAY_SOUTH_EAST[64];
Bitboard RAY_SOUTH_WEST[64];
Bitboard ADJACENT_FILES[8];
Bitboard FILES_LEFT[8];
Bitboard FILES_RIGHT[8];
Bitboard RANKS_ABOVE[8];
Bitboard RANKS_BELOW[8];
Bitboard ATTACK_SPAN_WHITE[64];
Bitboard ATTACK_SPAN_BLACK[64];
Bitboard KING_ZONE[64];
Bitboard SHELTER_DIAGONALS[64];
Bitboard ESCORT_ZONE_WHITE[64];
Bitboard ESCORT_ZONE_BLACK[64];
Bitboard OUTSIDE_SQUARE_WHITE[64][2];
Bitboard OUTSIDE_SQUARE_BLACK[64][2];

namespace {

// Squares reached from sq stepping (df, dr) until the edge, sq excluded.
Bitboard ray(int sq, int df, int dr) {
    // A step of (0, 0) would never leave the board, so at least one of df and dr must be nonzero.
    Bitboard b = 0;
    int f = file_of(sq) + df, r = rank_of(sq) + dr;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
        b |= bit(make_square(f, r));
        f += df;
        r += dr;
    }
    return b;
}

// Each offset is a (file, rank) pair. File and rank are tested separately, so a step off the side
// is dropped instead of wrapping to the next rank: a knight on a1 keeps only b3 and c2.
Bitboard steps(int sq, const int (*d)[2], int n) {
    Bitboard b = 0;
    for (int i = 0; i < n; i++) {
        int f = file_of(sq) + d[i][0], r = rank_of(sq) + d[i][1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8) b |= bit(make_square(f, r));
    }
    return b;
}

// One line kind: the line of each square, and the squares of each line listed
// in the order of its rotated occupancy (so list neighbours are board
// neighbours along the line).
struct LineKind {
    int line_of[64];
    int pos_in_line[64];
    int length[15];
    int squares[15][8];
};

// The line function must return 0 to 14 and rotated_bit must be a permutation of 0 to 63; a
// repeated bit would leave another entry of by_bit unset.
template <typename LineFn, typename BitFn> void build_kind(LineKind& k, LineFn line, BitFn rotated_bit) {
    for (int l = 0; l < 15; l++) k.length[l] = 0;
    // Squares sorted by rotated bit: walking bits in increasing order fills each
    // line's list in occupancy order.
    int by_bit[64];
    for (int s = 0; s < 64; s++) by_bit[rotated_bit(s)] = s;
    for (int b = 0; b < 64; b++) {
        int s = by_bit[b];
        int l = line(s);
        k.line_of[s] = l;
        k.pos_in_line[s] = k.length[l];
        // The length doubles as the insertion cursor: its value before the increment is the
        // square's position.
        k.squares[l][k.length[l]++] = s;
    }
}

// Attack rows of one line kind: for each square and 6-bit index, slide both
// ways along the line; index bit j stands for the line's square at list
// position j + 1 when that square is inner (positions 1 .. length-2), and is
// ignored otherwise (it belongs to a neighbouring line in the rotated order).
void build_attacks(const LineKind& k, Bitboard table[64][64]) {
    for (int s = 0; s < 64; s++) {
        int l = k.line_of[s], p = k.pos_in_line[s], len = k.length[l];
        for (int idx = 0; idx < 64; idx++) {
            // On the first rank, index 0b000100 sets bit 2, which is list position 3, or d1. From
            // a1 the slide collects b1, c1 and d1, then stops. End squares need no bit because the
            // slide finishes there anyway.
            auto blocked = [&](int q) { return q >= 1 && q <= len - 2 && ((idx >> (q - 1)) & 1); };
            Bitboard a = 0;
            for (int q = p + 1; q < len; q++) {
                // The square is added before the blocker test, so the first occupied square counts
                // as attacked whatever its colour.
                a |= bit(k.squares[l][q]);
                if (blocked(q)) break;
            }
            for (int q = p - 1; q >= 0; q--) {
                a |= bit(k.squares[l][q]);
                if (blocked(q)) break;
            }
            table[s][idx] = a;
        }
    }
}

void build_sliders() {
    static LineKind rank, file, a8h1, a1h8;
    build_kind(
        rank, [](int s) { return rank_of(s); }, [](int s) { return s; });
    build_kind(
        file, [](int s) { return file_of(s); }, [](int s) { return int(ROT_FILES[s]); });
    build_kind(
        a8h1, [](int s) { return file_of(s) + rank_of(s); }, [](int s) { return int(ROT_A8H1[s]); });
    // Subtracting the file from 7 keeps the line number within 0 to 14: h1 gives 0, a1 gives 7 and
    // a8 gives 14.
    build_kind(
        a1h8, [](int s) { return 7 - file_of(s) + rank_of(s); }, [](int s) { return int(ROT_A1H8[s]); });
    build_attacks(rank, RANK_ATTACKS);
    build_attacks(file, FILE_ATTACKS);
    build_attacks(a8h1, A8H1_ATTACKS);
    build_attacks(a1h8, A1H8_ATTACKS);
}

void build_single_square_tables() {
    static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int wpawn[2][2] = {{-1, 1}, {1, 1}};
    static const int bpawn[2][2] = {{-1, -1}, {1, -1}};
    for (int s = 0; s < 64; s++) {
        int f = file_of(s), r = rank_of(s);
        KNIGHT_ATTACKS[s] = steps(s, knight, 8);
        KING_ATTACKS[s] = steps(s, king, 8);
        WHITE_PAWN_ATTACKS[s] = steps(s, wpawn, 2);
        BLACK_PAWN_ATTACKS[s] = steps(s, bpawn, 2);
        RAY_NORTH[s] = ray(s, 0, 1);
        RAY_SOUTH[s] = ray(s, 0, -1);
        RAY_NORTH_EAST[s] = ray(s, 1, 1);
        RAY_NORTH_WEST[s] = ray(s, -1, 1);
        RAY_SOUTH_EAST[s] = ray(s, 1, -1);
        RAY_SOUTH_WEST[s] = ray(s, -1, -1);
        ROOK_EMPTY[s] = RAY_NORTH[s] | RAY_SOUTH[s] | ray(s, 1, 0) | ray(s, -1, 0);
        BISHOP_EMPTY[s] = RAY_NORTH_EAST[s] | RAY_NORTH_WEST[s] | RAY_SOUTH_EAST[s] | RAY_SOUTH_WEST[s];
        NOT_ROOK_EMPTY[s] = ~ROOK_EMPTY[s];
        NOT_BISHOP_EMPTY[s] = ~BISHOP_EMPTY[s];
        KING_ZONE[s] = KING_ATTACKS[s] | bit(s);

        Bitboard around = FILE_MASK[f] | (f > 0 ? FILE_MASK[f - 1] : 0) | (f < 7 ? FILE_MASK[f + 1] : 0);
        // The edge ranks are handled apart because a 64-bit shift by 64 is undefined. For r = 3
        // the shifts are 32 and 40, leaving rank indices 4 to 7 above and 0 to 2 below.
        Bitboard above = r < 7 ? ~0ULL << (8 * (r + 1)) : 0;
        Bitboard below = r > 0 ? ~0ULL >> (8 * (8 - r)) : 0;
        PASSED_MASK_WHITE[s] = around & above;
        PASSED_MASK_BLACK[s] = around & below;
        ATTACK_SPAN_WHITE[s] = around & ~FILE_MASK[f] & above;
        ATTACK_SPAN_BLACK[s] = around & ~FILE_MASK[f] & below;
        // The two diagonals point towards the farther side of the board: east from files a to d,
        // west from e to h.
        SHELTER_DIAGONALS[s] =
            f <= 3 ? RAY_NORTH_EAST[s] | RAY_SOUTH_EAST[s] : RAY_NORTH_WEST[s] | RAY_SOUTH_WEST[s];
    }
    for (int i = 0; i < 8; i++) {
        ADJACENT_FILES[i] = (i > 0 ? FILE_MASK[i - 1] : 0) | (i < 7 ? FILE_MASK[i + 1] : 0);
        FILES_LEFT[i] = FILES_RIGHT[i] = RANKS_ABOVE[i] = RANKS_BELOW[i] = 0;
        for (int j = 0; j < i; j++) FILES_LEFT[i] |= FILE_MASK[j], RANKS_BELOW[i] |= RANK_MASK[j];
        for (int j = i + 1; j < 8; j++) FILES_RIGHT[i] |= FILE_MASK[j], RANKS_ABOVE[i] |= RANK_MASK[j];
    }
}

void build_square_pairs() {
    for (int a = 0; a < 64; a++) {
        int fa = file_of(a), ra = rank_of(a);
        for (int b = 0; b < 64; b++) {
            int fb = file_of(b), rb = rank_of(b);
            int df = fb - fa, dr = rb - ra;
            // The larger of the two differences is the number of king steps on an empty board: a1
            // to c6 gives 5.
            DISTANCE[a][b] = uint8_t(std::abs(df) > std::abs(dr) ? std::abs(df) : std::abs(dr));
            int8_t type = LINE_NONE;
            Bitboard line = 0;
            // Two different squares can satisfy at most one of the four tests below, so their
            // order does not matter. Equal squares would satisfy them all and are kept out here.
            if (a != b) {
                if (fa + ra == fb + rb) {
                    type = LINE_DIAG_A8H1;
                    line = BISHOP_EMPTY[a] & (RAY_NORTH_WEST[a] | RAY_SOUTH_EAST[a]);
                } else if (fa - ra == fb - rb) {
                    type = LINE_DIAG_A1H8;
                    line = RAY_NORTH_EAST[a] | RAY_SOUTH_WEST[a];
                } else if (ra == rb) {
                    type = LINE_RANK;
                    line = RANK_MASK[ra] & ~bit(a);
                } else if (fa == fb) {
                    type = LINE_FILE;
                    line = FILE_MASK[fa] & ~bit(a);
                }
                if (type != LINE_NONE) line |= bit(a);
            }
            LINE_TYPE[a][b] = type;
            LINE_THROUGH[a][b] = line;
            Bitboard between = 0;
            if (type != LINE_NONE) {
                int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
                // Only an aligned pair may enter this loop, since otherwise the walk would never
                // meet b. From a1 to d4 it collects b2 and c3; adjacent squares give nothing.
                for (int f = fa + sf, r = ra + sr; make_square(f, r) != b; f += sf, r += sr)
                    between |= bit(make_square(f, r));
            }
            BETWEEN[a][b] = between;
            // With no shared line, as for a knight's check, only b itself remains.
            BLOCK_OR_CAPTURE[a][b] = between | bit(b);
            // The line also covers squares behind the king, which its own body hides from a
            // slider. For a king on e1 and a checker on e8, e2 is removed and d1, f1, d2 and f2
            // stay. Square b is put back so that an adjacent checker can be captured.
            EVASION_KING_SQUARES[a][b] = a == b ? 0 : KING_ATTACKS[a] & ~(line & ~bit(b));
        }
    }
}

void build_pawn_ending_masks() {
    for (int s = 0; s < 64; s++) {
        int f = file_of(s), r = rank_of(s);
        // A rook pawn gets only its one neighbouring file. A White pawn on e5 thus yields d7, e7
        // and f7, while one on a6 yields b7 and b8.
        Bitboard files = ADJACENT_FILES[f] | ((f == 0 || f == 7) ? 0 : FILE_MASK[f]);
        // White pawn: r is its rank index; Black pawn: 7 - r.
        ESCORT_ZONE_WHITE[s] = r >= 4 ? files & (RANK_MASK[6] | (r >= 5 ? RANK_MASK[7] : 0)) : 0;
        ESCORT_ZONE_BLACK[s] = 7 - r >= 4 ? files & (RANK_MASK[1] | (7 - r >= 5 ? RANK_MASK[0] : 0)) : 0;
        for (int who = 0; who < 2; who++) {
            OUTSIDE_SQUARE_WHITE[s][who] = OUTSIDE_SQUARE_BLACK[s][who] = 0;
            // A pawn on its starting rank may advance two squares, so it counts as one rank
            // further on: e2 and e3 both need five moves to promote.
            int wr = r < 2 ? 2 : r, br = 7 - r < 2 ? 2 : 7 - r;
            // The second index grants the king one extra move. For a pawn on e2, a king at
            // distance 6 from e8 is outside with index 0 but inside with index 1.
            int wn = 7 - wr + who, bn = 7 - br + who;
            int wq = make_square(f, 7), bq = make_square(f, 0);
            for (int k = 0; k < 64; k++) {
                // Pawns cannot stand on the first or last rank, so those entries stay empty. The
                // test is pure distance and ignores pieces in the way.
                if (r > 0 && r < 7 && DISTANCE[k][wq] > wn) OUTSIDE_SQUARE_WHITE[s][who] |= bit(k);
                if (r > 0 && r < 7 && DISTANCE[k][bq] > bn) OUTSIDE_SQUARE_BLACK[s][who] |= bit(k);
            }
        }
    }
}

} // namespace

void init_board_tables() {
    build_sliders();
    build_single_square_tables();
    build_square_pairs();
    build_pawn_ending_masks();
    // Key drawing uses its own generator and reads none of the masks, so it does not depend on the
    // builders above.
    init_keys();
}
