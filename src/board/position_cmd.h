// The UCI "position" command: "startpos" or "fen <fields>", then optionally
// "moves" and coordinate moves, each matched against the generated moves.
#pragma once

#include "board/position.h"

// `text` is the line after "position ".
void position_command(Position& pos, const char* text);

// Plays the blank-separated coordinate moves of `text` (e2e4, e7e8q, e1g1).
// A move that matches no generated move, or leaves the mover's own king
// attacked, ends the process with "moves? <word>".
void apply_moves(Position& pos, const char* text);

// Game records the root stack keeps for the repetition test. Once a game grows
// past this, records older than the last irreversible move are dropped first and,
// failing that, the oldest ones (a position that far back lies beyond the
// fifty-move draw anyway). Leaves room for the deepest search line in both the
// state stack and key_history.
constexpr int GAME_RECORD_LIMIT = STATE_STACK_SIZE - 256;
