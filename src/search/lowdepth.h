// Low-depth search: the zero-window search for the last plies above quiescence
// (remaining depth 2 to 7 half-plies). Built for speed: no internal iterative
// deepening, a null move straight into quiescence, no extension but for checks,
// and pruning against the static evaluation before most moves are generated.
//
// Window (beta - 1, beta): a result >= beta is a lower bound, below beta an upper
// bound. The in-check variant accepts depths 0 to 7. A set stop flag makes every
// function return 0 at once, storing nothing.
#pragma once

#include "board/position.h"

template <Side Us> int search_low(Position& pos, int beta, int depth);
template <Side Us> int search_low_check(Position& pos, int beta, int depth);

int search_low_white(Position& pos, int beta, int depth);
int search_low_black(Position& pos, int beta, int depth);
int search_low_check_white(Position& pos, int beta, int depth);
int search_low_check_black(Position& pos, int beta, int depth);
