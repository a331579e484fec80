// The UCI "position" command: "startpos" or "fen <fields>", then optionally
// "moves" and coordinate moves, each matched against the generated moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"

// `text` is the line after "position ".
void position_command(Position& pos, const char* text);

// Plays the blank-separated coordinate moves of `text` (e2e4, e7e8q, e1g1).
// A move that matches no generated move, or leaves the mover's own king
// attacked, ends the process with "moves? <word>".
void apply_moves(Position& pos, const char* text);

// The move code that a coordinate word (e2e4, e7e8q, e1g1) names in the
// position: squares, promotion piece, and the castling or en-passant kind that
// the piece and the squares imply. 0 when the word names no two squares. The
// code is not checked against the position's moves.
uint32_t move_code_of_word(const Position& pos, const char* word, size_t length);

// Game records the root stack keeps for the repetition test. Once a game grows
// past this, records older than the last irreversible move are dropped first and,
// failing that, the oldest ones (a position that far back lies beyond the
// fifty-move draw anyway). Leaves room for the deepest search line in both the
// state stack and key_history.
constexpr int GAME_RECORD_LIMIT = STATE_STACK_SIZE - 256;
