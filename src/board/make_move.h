// Making and unmaking moves. Make pushes a new PositionState record and keeps
// every redundant field exact (bitboards, the four occupancy orders, king
// squares, both keys, the material word, the piece-square sum, castling, en
// passant, reversible count, key history); unmake restores the board and steps
// back to the previous record, whose fields are still intact. Legality is not
// tested here. White's make on the main thread also drives the input poll.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"

// Rights kept by a move touching a square in standard chess: only those present
// in the masks of both its origin and its destination survive. Make reads the
// mask of the game's castling rules (board/castling.h), which is this one unless
// a Chess960 position puts king or rooks elsewhere.
inline constexpr std::array<uint8_t, 64> CASTLE_MASK = [] {
    std::array<uint8_t, 64> t{};
    for (auto& v : t) v = 15;
    t[A1] = 13;
    t[E1] = 12;
    t[H1] = 14;
    t[A8] = 7;
    t[E8] = 3;
    t[H8] = 11;
    return t;
}();

// White promotion piece by move kind (bits 12-14); Black's is this plus 8. A
// bishop turns into the dark-square code on a dark square.
inline constexpr std::array<uint8_t, 8> PROMO_PIECE = {0, 0, 0, 0, W_KNIGHT, W_BISHOP_LIGHT, W_ROOK, W_QUEEN};

// Squares beside the destination of a double step (by file), where an enemy
// pawn would be able to take en passant.
inline constexpr std::array<Bitboard, 8> EP_NEIGHBOURS_WHITE = [] {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; f++) {
        if (f > 0) t[f] |= 1ULL << make_square(f - 1, 3);
        if (f < 7) t[f] |= 1ULL << make_square(f + 1, 3);
    }
    return t;
}();
inline constexpr std::array<Bitboard, 8> EP_NEIGHBOURS_BLACK = [] {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; f++) {
        if (f > 0) t[f] |= 1ULL << make_square(f - 1, 4);
        if (f < 7) t[f] |= 1ULL << make_square(f + 1, 4);
    }
    return t;
}();

// White moves made by the main search thread; every 4096th polls input. One
// global counter (not per thread), reset by each "position" command.
extern uint64_t poll_counter;
constexpr uint64_t POLL_INTERVAL = 4096;
// The counter value masked with poll_mask is 0 on a polling move: every
// POLL_INTERVAL moves (mask POLL_INTERVAL - 1), or more often (a smaller power
// of two) when the go command sets a short time budget, so that the clock is
// looked at often enough to keep it. Main thread only, between searches.
extern uint64_t poll_mask;
constexpr uint64_t POLL_MASK_SHORT = 255; // every 256 White moves

// What make calls on every 4096th such move: the shell's input poll, installed
// by the engine's start-up. Programs that never search (unit tests, perft)
// leave it empty and make polls nothing.
extern void (*make_poll_hook)(Position& pos, int depth);

template <Side Us> void make_move(Position& pos, Move m);
template <Side Us> void unmake_move(Position& pos, Move m);
extern template void make_move<WHITE>(Position&, Move);
extern template void make_move<BLACK>(Position&, Move);
extern template void unmake_move<WHITE>(Position&, Move);
extern template void unmake_move<BLACK>(Position&, Move);

void make_move_white(Position& pos, Move m);
void make_move_black(Position& pos, Move m);
// Must be given the move that was made last on this Position.
void unmake_move_white(Position& pos, Move m);
void unmake_move_black(Position& pos, Move m);

// Passes the move to the other side (copies the first block and the attack and
// blocker sets) and takes it back.
void make_null_move(Position& pos);
void unmake_null_move(Position& pos);
