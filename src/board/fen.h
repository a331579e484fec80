// FEN reader: piece placement, side, castling, en passant and the half-move
// clock. Every malformed field ends the process through fen_error.
#pragma once

#include "board/position.h"

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Fills `board` only from the placement field (the first blank-delimited word
// of `field`).
void parse_fen_board(Position& pos, const char* field);

// Sets the position from the FEN fields at the start of `text` and runs
// derive_and_check (so the caller evaluates the position before generating
// moves from it). The castling field is read as the UCI_Chess960 option asks
// (board/castling.h): the 16 fixed spellings, or in Chess960 the Shredder-FEN
// and X-FEN letters; either way it sets the game's castling rules. Returns
// where the text continues after the last field read. The two counters may be
// missing (half-move clock 0).
const char* set_fen(Position& pos, const char* text);

// Castling field to rights (-1 when the field is not one of the 16 accepted
// spellings).
int castling_from_field(const char* word, size_t length);
