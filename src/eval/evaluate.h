// The static evaluation. `evaluate` writes its result into the current
// PositionState (eval from the side to move's view, eval_positional from
// White's view) and, as a side effect every generator relies on, fills the
// attack, blocker and checker maps of that record.
#pragma once

#include "board/incremental.h"
#include "board/position.h"

// The whole window: lo = -32767 * 65536, hi = 32767 * 65536.
constexpr int32_t EVAL_WINDOW_MIN = -2147418112;
constexpr int32_t EVAL_WINDOW_MAX = 2147418112;

// The evaluation cache (eval_cache, board/incremental.h, where make requests
// its slot) is emptied by "ucinewgame".
void eval_cache_clear();

// Evaluates the current position. lo and hi bound the interesting range seen
// from the side that has just moved; last_move is the move that led here (0
// for none). Results: pos.state->eval, eval_positional, lazy_count,
// material_flags and the maps of compute_attack_maps.
void evaluate(Position& pos, int32_t lo, int32_t hi, Move last_move);

// Convenience: full window, no move.
inline void evaluate(Position& pos) { evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, 0); }

// Learns the positional gain of the quiet move just played into the calling
// thread's slice of `gain`. Called by evaluate after a full evaluation.
void update_gain(Position& pos, Move m);

// The endings the evaluation scores as a draw for a side (`us`) whose only
// piece is one knight or one bishop: no pawns, the rook pawn whose promotion
// corner the bishop does not control, the knight's rook pawn on the seventh
// with the enemy king in the corner. True: that side cannot win. The caller
// makes sure the side has exactly that material.
bool lone_minor_cannot_win(const Position& pos, Side us);
