// Search reports: move text, the PV info line, the once-a-second info line and
// the bestmove line.
#pragma once

#include <cstdint>

#include "board/position.h"

// Second move of the latest printed principal variation (0: none) and the first
// move of that variation (the bestmove it is a reply to). The driver sets
// ponder_move to 0 when a search starts.
extern Move ponder_move;
extern Move ponder_move_parent;
// Elapsed time of the last periodic line; 0 after each go command.
extern int64_t last_info_us;
// Process clock in milliseconds when the search started (set by the driver).
extern int64_t search_start_clock;

// Coordinate text of a move: "e2e4", "e7e8q", castling as the king's move
// (e1g1), in Chess960 as king takes own rook (e1h1); "NULL" for 0.
struct MoveText {
    char s[8];
};
MoveText move_text(Move m);

// Score text: "cp N" or "mate N".
struct ScoreText {
    char s[24];
};
ScoreText score_text(int score);

// Nodes searched in this search over all search threads.
uint64_t total_nodes();

// "info depth ... pv ..." for the searched position (no "pv" part without a move) (at its search root),
// walking the principal variation through the PV table and the main table.
// It stops where the game would (a repetition, the fifty-move limit); the final
// line of a search adds "hashfull".
void print_info_pv(Position& pos, int64_t elapsed_us, int alpha, int score, int beta);

// MultiPV: one such line per line of the last complete iteration, each with
// "multipv k", best first.
void print_info_lines(Position& pos, int64_t elapsed_us);

// "info depth N" at the start of an iteration, and "info currmove M
// currmovenumber K" for the root move being searched.
void print_info_depth(int plies);
void print_info_currmove(Move m, int number);

// "info string TEXT".
void print_info_string(const char* text);

// The periodic "info time ... hashfull ... cpuload ..." line.
void print_info_time(int64_t elapsed_us);

// The shell's part of a search start: clears the ponder move, takes the process
// clock and ends the pending new-game mark.
void report_search_started();

// "bestmove X ponder Y" for the root position; "bestmove X" when there is no
// ponder move that is legal after X, "bestmove 0000" when there is no legal
// move at all.
void print_bestmove(Position& pos);
