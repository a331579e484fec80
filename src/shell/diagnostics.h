// The commands for looking inside the engine, as analysts and engine
// developers know them from other engines: "d", "eval", "flip" and
// "go perft N". They run only while no search runs and print through the
// protocol output.
#pragma once

#include <cstddef>

#include "board/position.h"

// "d": the board as a diagram (White at the bottom), its FEN, its hash key, the
// side to move and the pieces giving check.
void show_position(const Position& pos);

// "eval": the evaluation's terms for White, for Black and their difference,
// then "Final evaluation: N (White's view)" in centipawns.
void show_evaluation(Position& pos);

// "flip": the position mirrored top to bottom with the colours exchanged (the
// side to move, the castling rights and the en-passant square with them); its
// evaluation from White's view changes sign when the evaluation is symmetric.
// The game's earlier positions are forgotten, as after "position fen".
void flip_position(Position& pos);

// "go perft N": every legal move with the count of leaves N plies deep below
// the position (N - 1 below the move), then "Nodes searched: <sum>".
void run_perft_command(Position& pos, int depth);

// FEN of the position; with `mirror` that of the flipped position. Castling in
// Chess960 is written with the rooks' file letters. Room for the longest FEN
// with its terminating zero.
constexpr size_t FEN_TEXT_SIZE = 96;
void position_fen(const Position& pos, bool mirror, char (&out)[FEN_TEXT_SIZE]);
