// The go command: turns a go line into the search limits (search/limits.h):
// the depth limit and the time budgets that the poll enforces.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/limits.h"


// Parses the whole go line ("go ..."), resetting the values above first; sets
// `pondering` for the "ponder" token (whatever the Ponder option says). An
// unknown token is skipped with an "info string" line. A keyword at the end of
// the line without its number is ignored. "nodes", "mate" and "searchmoves"
// fill node_limit, mate_limit and search_moves; multi_pv comes from the
// MultiPV option. The "Move Overhead" option is taken
// off the side's clock and off "movetime" before the allocation.
void go_command(Position& pos, const char* line);

// The clock allocation alone: side's remaining time t_us, increment inc_us,
// moves to go, ponder reserve f (0, 6 or 8). Writes the hard and the three soft
// limits.
void allocate_time(int64_t t_us, int64_t inc_us, int64_t moves_to_go, int ponder_reserve);
