// The static evaluation. `evaluate` writes its result into the current
// PositionState (eval from the side to move's view, eval_positional from
// White's view) and, as a side effect every generator relies on, fills the
// attack, blocker and checker maps of that record.
#pragma once

#include "board/position.h"
#include "platform/relaxed.h"

// The whole window: lo = -32767 * 65536, hi = 32767 * 65536.
constexpr int32_t EVAL_WINDOW_MIN = -2147418112;
constexpr int32_t EVAL_WINDOW_MAX = 2147418112;

// Evaluation cache: one 64-bit word per slot, the high 48 bits of the key and
// the final eval (side to move's view, signed 16 bits) in the low 16 bits.
// Shared by all search threads without locks: a word is read and written
// whole, and the 48-bit key check makes a word written for another position
// harmless. Cleared at start-up (static zero) and by "ucinewgame".
constexpr int EVAL_CACHE_SIZE = 32768;
extern Relaxed<uint64_t> eval_cache[EVAL_CACHE_SIZE];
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
