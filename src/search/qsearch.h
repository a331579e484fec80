// Quiescence search: captures, forcing promotions, a few quiet checks and, in
// check, the evasions, below the horizon of the main searches, until the position
// is quiet enough for the static evaluation to stand.
//
// Zero-window variants (window beta - 1, beta) serve the non-PV searches; the PV
// variants take a full window (alpha, beta). Each has an in-check twin, chosen by
// the caller from the checkers the evaluation left in the new record. Depth counts
// down from 0 (zero-window) or 1 (PV) and only selects which move kinds are tried;
// the table stores the results at depth 1. A set stop flag makes every function
// return 0 at once, storing nothing.
#pragma once

#include "board/position.h"

template <Side Us> int qsearch(Position& pos, int beta, int depth);
template <Side Us> int qsearch_check(Position& pos, int beta, int depth);
template <Side Us> int qsearch_pv(Position& pos, int alpha, int beta, int depth);
template <Side Us> int qsearch_pv_check(Position& pos, int alpha, int beta, int depth);

int qsearch_white(Position& pos, int beta, int depth);
int qsearch_black(Position& pos, int beta, int depth);
int qsearch_check_white(Position& pos, int beta, int depth);
int qsearch_check_black(Position& pos, int beta, int depth);
int qsearch_pv_white(Position& pos, int alpha, int beta, int depth);
int qsearch_pv_black(Position& pos, int alpha, int beta, int depth);
int qsearch_pv_check_white(Position& pos, int alpha, int beta, int depth);
int qsearch_pv_check_black(Position& pos, int alpha, int beta, int depth);
