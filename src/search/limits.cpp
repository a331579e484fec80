/*
 * Holds the limits and run flags, initialised as an unlimited, single-line analysis.
 */
#include "search/limits.h"

// Out of reach: the depth loop hands the poll depth / 2, at most 125.
int depth_limit = 255;
int64_t hard_limit_us = TIME_INFINITE;
int64_t soft_limit_us = TIME_INFINITE;
int64_t easy_limit_us = TIME_INFINITE;
int64_t stable_limit_us = TIME_INFINITE;
bool no_time_limit = true;
bool go_explicit_limit = false;
bool go_infinite = false;

bool searching = false;
bool pondering = false;

uint64_t node_limit = 0;
int mate_limit = 0;
Move search_moves[SEARCH_MOVES_SIZE];
int search_move_count = 0;
int multi_pv = 1;
