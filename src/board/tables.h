// Board geometry and attack tables. Everything here is shared and read-only
// after start-up: the constant maps are constexpr data, the computed tables are
// filled once by init_board_tables before the first command is read, so every
// search thread reads them without locking.
//
// Sliding attacks use rotated occupancies: besides `occupied` the Position keeps
// the same set in three other bit orders (files contiguous, a8-h1 diagonals
// contiguous, a1-h8 diagonals contiguous). The six inner squares of any line are
// then six adjacent bits, and one shift plus one table read gives the attack set
// along that line.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"

// ---------------------------------------------------------------------------
// Square-to-bit maps of the rotated occupancies (constant data).

namespace board_detail {
// First bit of line k (0..14) in a diagonal order.
constexpr int diag_start(int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; }
constexpr int imax(int a, int b) { return a > b ? a : b; }

constexpr std::array<uint8_t, 64> rot_files() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = uint8_t(file_of(s) * 8 + (7 - rank_of(s)));
    return t;
}
constexpr std::array<uint8_t, 64> rot_a8h1() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) {
        int f = file_of(s), r = rank_of(s);
        t[s] = uint8_t(diag_start(f + r) + f - imax(0, f + r - 7));
    }
    return t;
}
constexpr std::array<uint8_t, 64> rot_a1h8() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) {
        int d = 7 - file_of(s) + rank_of(s);
        t[s] = uint8_t(diag_start(d) + rank_of(s) - imax(0, d - 7));
    }
    return t;
}
template <const std::array<uint8_t, 64>& Map> constexpr std::array<Bitboard, 64> set_bits() {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = 1ULL << Map[s];
    return t;
}
template <const std::array<uint8_t, 64>& Map> constexpr std::array<Bitboard, 64> clear_bits() {
    std::array<Bitboard, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = ~(1ULL << Map[s]);
    return t;
}
constexpr std::array<uint8_t, 64> identity() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = uint8_t(s);
    return t;
}
// Shift that brings the six inner squares of a square's line to bits 0-5. A
// line of a single square (a1 and h8 on the a8-h1 diagonals, h1 and a8 on the
// a1-h8 ones) would need a shift of 64; its attack row is empty for every
// index, so the shift is 0 there instead.
constexpr std::array<uint8_t, 64> shift_rank() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = uint8_t(8 * rank_of(s) + 1);
    return t;
}
constexpr std::array<uint8_t, 64> shift_files() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) t[s] = uint8_t(8 * file_of(s) + 1);
    return t;
}
constexpr std::array<uint8_t, 64> shift_a8h1() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) {
        int v = diag_start(file_of(s) + rank_of(s)) + 1;
        t[s] = uint8_t(v > 63 ? 0 : v);
    }
    return t;
}
constexpr std::array<uint8_t, 64> shift_a1h8() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; s++) {
        int v = diag_start(7 - file_of(s) + rank_of(s)) + 1;
        t[s] = uint8_t(v > 63 ? 0 : v);
    }
    return t;
}
} // namespace board_detail

inline constexpr std::array<uint8_t, 64> ROT_FILES = board_detail::rot_files();
inline constexpr std::array<uint8_t, 64> ROT_A8H1 = board_detail::rot_a8h1();
inline constexpr std::array<uint8_t, 64> ROT_A1H8 = board_detail::rot_a1h8();
inline constexpr std::array<uint8_t, 64> ROT_NONE = board_detail::identity();

// Single-bit set and clear masks for the four occupancy orders.
inline constexpr std::array<Bitboard, 64> SET_BIT = board_detail::set_bits<ROT_NONE>();
inline constexpr std::array<Bitboard, 64> CLEAR_BIT = board_detail::clear_bits<ROT_NONE>();
inline constexpr std::array<Bitboard, 64> SET_BIT_FILES = board_detail::set_bits<ROT_FILES>();
inline constexpr std::array<Bitboard, 64> CLEAR_BIT_FILES = board_detail::clear_bits<ROT_FILES>();
inline constexpr std::array<Bitboard, 64> SET_BIT_A8H1 = board_detail::set_bits<ROT_A8H1>();
inline constexpr std::array<Bitboard, 64> CLEAR_BIT_A8H1 = board_detail::clear_bits<ROT_A8H1>();
inline constexpr std::array<Bitboard, 64> SET_BIT_A1H8 = board_detail::set_bits<ROT_A1H8>();
inline constexpr std::array<Bitboard, 64> CLEAR_BIT_A1H8 = board_detail::clear_bits<ROT_A1H8>();

inline constexpr std::array<uint8_t, 64> LINE_SHIFT_RANK = board_detail::shift_rank();
inline constexpr std::array<uint8_t, 64> LINE_SHIFT_FILES = board_detail::shift_files();
inline constexpr std::array<uint8_t, 64> LINE_SHIFT_A8H1 = board_detail::shift_a8h1();
inline constexpr std::array<uint8_t, 64> LINE_SHIFT_A1H8 = board_detail::shift_a1h8();

// ---------------------------------------------------------------------------
// Constant file and rank masks.
constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard RANK_1 = 0xffULL;
inline constexpr std::array<Bitboard, 8> FILE_MASK = {FILE_A,      FILE_A << 1, FILE_A << 2, FILE_A << 3,
                                                      FILE_A << 4, FILE_A << 5, FILE_A << 6, FILE_A << 7};
inline constexpr std::array<Bitboard, 8> RANK_MASK = {RANK_1,       RANK_1 << 8,  RANK_1 << 16, RANK_1 << 24,
                                                      RANK_1 << 32, RANK_1 << 40, RANK_1 << 48, RANK_1 << 56};

// ---------------------------------------------------------------------------
// Computed tables (filled by init_board_tables).

// Slider attacks along one line, indexed [square][6-bit inner occupancy].
extern Bitboard RANK_ATTACKS[64][64];
extern Bitboard FILE_ATTACKS[64][64];
extern Bitboard A8H1_ATTACKS[64][64];
extern Bitboard A1H8_ATTACKS[64][64];

// Leapers and empty-board sets.
extern Bitboard KNIGHT_ATTACKS[64];
extern Bitboard KING_ATTACKS[64];
extern Bitboard WHITE_PAWN_ATTACKS[64];
extern Bitboard BLACK_PAWN_ATTACKS[64];
extern Bitboard ROOK_EMPTY[64];        // rank and file without the square
extern Bitboard BISHOP_EMPTY[64];      // both diagonals without the square
extern Bitboard NOT_ROOK_EMPTY[64];    // complement of ROOK_EMPTY (holds the square)
extern Bitboard NOT_BISHOP_EMPTY[64];  // complement of BISHOP_EMPTY (holds the square)
extern Bitboard RAY_NORTH[64];         // squares above on the file
extern Bitboard RAY_SOUTH[64];         // squares below on the file
extern Bitboard PASSED_MASK_WHITE[64]; // own and neighbouring files, all ranks above
extern Bitboard PASSED_MASK_BLACK[64]; // own and neighbouring files, all ranks below

// Square-pair tables, [a][b].
constexpr int8_t LINE_DIAG_A8H1 = 0;
constexpr int8_t LINE_DIAG_A1H8 = 1;
constexpr int8_t LINE_RANK = 2;
constexpr int8_t LINE_FILE = 3;
constexpr int8_t LINE_NONE = 37;
extern int8_t LINE_TYPE[64][64];
// [king][checker]: squares strictly between (on a shared line) plus the checker.
extern Bitboard BLOCK_OR_CAPTURE[64][64];
// [king][checker]: king steps off the line through both squares (the checker's
// square itself stays); all king steps when they share no line; 0 for a = b.
extern Bitboard EVASION_KING_SQUARES[64][64];
// Squares strictly between a and b when they share a line, else 0.
extern Bitboard BETWEEN[64][64];
// The whole line (rank, file or diagonal) through a and b, both included, when
// they share one; else 0.
extern Bitboard LINE_THROUGH[64][64];
// Chebyshev (king-step) distance.
extern uint8_t DISTANCE[64][64];

// ---------------------------------------------------------------------------
// Masks the evaluation reads (pawn structure, passed-pawn races, king safety).

extern Bitboard RAY_NORTH_EAST[64]; // towards h8, square excluded
extern Bitboard RAY_NORTH_WEST[64]; // towards a8
extern Bitboard RAY_SOUTH_EAST[64]; // towards h1
extern Bitboard RAY_SOUTH_WEST[64]; // towards a1
extern Bitboard ADJACENT_FILES[8];  // the neighbouring files (not the file itself)
extern Bitboard FILES_LEFT[8];      // every file left of f (towards a)
extern Bitboard FILES_RIGHT[8];     // every file right of f (towards h)
extern Bitboard RANKS_ABOVE[8];     // every rank above r
extern Bitboard RANKS_BELOW[8];     // every rank below r
// Neighbouring files only, ranks above (White) / below (Black) the square: the
// squares from which enemy pawns can ever attack the pawn's path.
extern Bitboard ATTACK_SPAN_WHITE[64];
extern Bitboard ATTACK_SPAN_BLACK[64];
// The square and its neighbours.
extern Bitboard KING_ZONE[64];
// Shelter diagonals of a king: both diagonal rays leaving the square towards
// the centre files (towards h for files a-d, towards a for e-h), up and down,
// the square excluded.
extern Bitboard SHELTER_DIAGONALS[64];
// Escort zone of a pawn in a pawn ending: for a White pawn with rank index 4 or
// more the squares of its file and the neighbouring files on rank 7, and from
// rank index 5 also on rank 8; for an a- or h-pawn its own file is left out.
// Black's is the vertical mirror (ranks 2 and 1). Empty otherwise.
extern Bitboard ESCORT_ZONE_WHITE[64];
extern Bitboard ESCORT_ZONE_BLACK[64];
// Outside the square: [pawn square][who moves] the squares from which the
// defending king cannot catch the pawn; who moves is 0 when the pawn's side is
// to move, 1 when the defender is. A pawn on its second rank counts as standing
// on its third.
extern Bitboard OUTSIDE_SQUARE_WHITE[64][2];
extern Bitboard OUTSIDE_SQUARE_BLACK[64][2];

// Builds every computed table above, then draws the hash keys (init_keys). The
// castling rules (board/castling.h), which need the keys, are set afterwards by
// whoever sets up the first position.
void init_board_tables();

// ---------------------------------------------------------------------------
// Slider lookups: one table read per line from the rotated occupancies.

inline Bitboard rank_line_attacks(int sq, Bitboard occupied) {
    return RANK_ATTACKS[sq][(occupied >> LINE_SHIFT_RANK[sq]) & 63];
}
inline Bitboard file_line_attacks(int sq, uint64_t occupied_files) {
    return FILE_ATTACKS[sq][(occupied_files >> LINE_SHIFT_FILES[sq]) & 63];
}
inline Bitboard a8h1_line_attacks(int sq, uint64_t occupied_a8h1) {
    return A8H1_ATTACKS[sq][(occupied_a8h1 >> LINE_SHIFT_A8H1[sq]) & 63];
}
inline Bitboard a1h8_line_attacks(int sq, uint64_t occupied_a1h8) {
    return A1H8_ATTACKS[sq][(occupied_a1h8 >> LINE_SHIFT_A1H8[sq]) & 63];
}

inline Bitboard rook_attacks(const Position& pos, int sq) {
    return rank_line_attacks(sq, pos.occupied) | file_line_attacks(sq, pos.occupied_files);
}
inline Bitboard bishop_attacks(const Position& pos, int sq) {
    return a8h1_line_attacks(sq, pos.occupied_a8h1) | a1h8_line_attacks(sq, pos.occupied_a1h8);
}
inline Bitboard queen_attacks(const Position& pos, int sq) {
    return rook_attacks(pos, sq) | bishop_attacks(pos, sq);
}

// Add or remove one square in all four occupancy orders.
inline void occupancy_set(Position& pos, int sq) {
    pos.occupied |= SET_BIT[sq];
    pos.occupied_files |= SET_BIT_FILES[sq];
    pos.occupied_a8h1 |= SET_BIT_A8H1[sq];
    pos.occupied_a1h8 |= SET_BIT_A1H8[sq];
}
inline void occupancy_clear(Position& pos, int sq) {
    pos.occupied &= CLEAR_BIT[sq];
    pos.occupied_files &= CLEAR_BIT_FILES[sq];
    pos.occupied_a8h1 &= CLEAR_BIT_A8H1[sq];
    pos.occupied_a1h8 &= CLEAR_BIT_A1H8[sq];
}
// Flip one square in all four orders (the square is known to change state).
inline void occupancy_toggle(Position& pos, int sq) {
    pos.occupied ^= SET_BIT[sq];
    pos.occupied_files ^= SET_BIT_FILES[sq];
    pos.occupied_a8h1 ^= SET_BIT_A8H1[sq];
    pos.occupied_a1h8 ^= SET_BIT_A1H8[sq];
}
