// The go command: turns a go line into the depth limit and the time budgets
// that the poll enforces. Times are signed microseconds; TIME_INFINITE = unset.
#pragma once

#include <cstdint>

#include "board/position.h"

extern int depth_limit;         // stop once an iteration of this many plies is done (255: none)
extern int64_t hard_limit_us;   // stop as soon as the elapsed time exceeds it
extern int64_t soft_limit_us;   // stop at an iteration end at or after it, unless the score dropped
extern int64_t easy_limit_us;   // the same for an easy move
extern int64_t stable_limit_us; // the same when neither the best move changed nor the score dropped
extern bool no_time_limit;      // hard_limit_us is TIME_INFINITE after parsing
// The go line named a limit of its own ("depth" or "movetime"); such a search
// ends by that limit even under "infinite".
extern bool go_explicit_limit;
// The go line carried the "infinite" token.
extern bool go_infinite;

// Parses the whole go line ("go ..."), resetting the values above first; sets
// `pondering` for the "ponder" token (whatever the Ponder option says). An
// unknown token is skipped with an "info string" line. A keyword at the end of
// the line without its number is ignored. The "Move Overhead" option is taken
// off the side's clock and off "movetime" before the allocation.
void go_command(Position& pos, const char* line);

// The clock allocation alone: side's remaining time t_us, increment inc_us,
// moves to go, ponder reserve f (0, 6 or 8). Writes the hard and the three soft
// limits.
void allocate_time(int64_t t_us, int64_t inc_us, int64_t moves_to_go, int ponder_reserve);
