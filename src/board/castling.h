// The castling rules of the game being played: for each of the four rights,
// where king and rook stand and land, which squares must be empty and which the
// king crosses, and the move code the generators write for it.
//
// In standard chess these never change: king e1, rooks a1 and h1, castling
// coded as the king's two-square move. With the UCI_Chess960 option on, a FEN
// may put king and rooks on any files of the back rank; the rights bits keep
// their meaning (short and long per side) and this record says which rook each
// belongs to, and castling is coded as king takes own rook (e1h1, b1a1).
//
// Shared by every thread and read only during a search: it is written by the
// FEN reader (and "ucinewgame"), which never runs while a search does. A writer
// that would store what is already there stores nothing, so programs that set
// standard positions from several threads (the perft test) never write it.
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/position.h"
#include "board/tables.h"

// The UCI_Chess960 option (set by setoption, default false). It takes effect
// with the next position set (FEN, "startpos" or "ucinewgame").
extern bool chess960;

// Index of a right: 0 White short, 1 White long, 2 Black short, 3 Black long;
// its bit in PositionState::castling is 1 << index.
constexpr int CASTLING_RIGHTS = 4;

struct CastlingRule {
    Bitboard empty;   // every square king or rook crosses or lands on, but their own
    Bitboard crossed; // the king's squares after its start, its destination included
    uint8_t king_from, king_to, rook_from, rook_to;
    Move move; // MOVE_CASTLE, from the king's square to king_to (standard) or rook_from (960)
    bool operator==(const CastlingRule&) const = default;
};

struct CastlingGeometry {
    CastlingRule rule[CASTLING_RIGHTS];
    uint8_t mask[64]; // rights kept by a move touching a square (standard: CASTLE_MASK)
    uint64_t key[16]; // key of a rights value, the rooks' files included
    bool operator==(const CastlingGeometry&) const = default;
};

extern CastlingGeometry castling;

template <Side Us> constexpr int SHORT_CASTLING = Us == WHITE ? 0 : 2;
template <Side Us> constexpr int LONG_CASTLING = SHORT_CASTLING<Us> + 1;

// The right a castling move of side Us uses: short when its destination lies
// on the h-side of its origin (g1, or the rook's square), long otherwise.
template <Side Us> constexpr int castling_index(int from, int to) {
    return to < from ? LONG_CASTLING<Us> : SHORT_CASTLING<Us>;
}

// Standard files (king e, rooks a and h), move codes in the current mode.
void set_standard_castling();

// Rules for the kings on `king_sq` (White, Black) and the right i rook on file
// rook_file[i]; a right not held (absent from `rights`) keeps its standard
// rule. Move codes in the current mode.
void set_castling(const int king_sq[2], const int rook_file[CASTLING_RIGHTS], uint8_t rights);

// A castling move of Us by `r` may be played when nothing stands in the way,
// the king's squares are not attacked (its start is the caller's business:
// the generators that castle are not called in check) and, in Chess960, the
// rook leaving its square does not open the king's destination to an enemy rook
// or queen on the back rank.
template <Side Us>
inline bool castling_path_clear(const Position& pos, const CastlingRule& r, Bitboard enemy_attacks) {
    using C = Colour<Us>;
    if ((pos.occupied & r.empty) || (enemy_attacks & r.crossed)) return false;
    if (!chess960) return true;
    const Bitboard after =
        (pos.occupied ^ bit(r.king_from) ^ bit(r.rook_from)) | bit(r.king_to) | bit(r.rook_to);
    return !(rank_line_attacks(r.king_to, after) &
             (pos.piece_bb[C::enemy_rook] | pos.piece_bb[C::enemy_queen]));
}
