// The limits of the running search and the run flags that the search and the
// shell share. The shell's go command fills the limits; the search reads them
// (and the shell's poll enforces the time limits). Times are signed
// microseconds; TIME_INFINITE = unset.
#pragma once

#include <cstdint>

#include "board/position.h"

extern int depth_limit;         // stop once an iteration of this many plies is done (255: none)
extern int64_t hard_limit_us;   // stop as soon as the elapsed time exceeds it
extern int64_t soft_limit_us;   // stop at an iteration end at or after it, unless the score dropped
extern int64_t easy_limit_us;   // the same for an easy move
extern int64_t stable_limit_us; // the same when neither the best move changed nor the score dropped
// The search runs as analysis: hard_limit_us is TIME_INFINITE after parsing
// and the go line set no node limit (or set it with "infinite"). Analysis
// keeps game positions seen once out of the repetition test, takes no exact
// table cut-off at PV nodes, probes root moves with PV searches, reports every
// root move and never plays an instant move.
extern bool no_time_limit;
// The go line named a limit of its own ("depth" or "movetime"); such a search
// ends by that limit even under "infinite".
extern bool go_explicit_limit;
// The go line carried the "infinite" token.
extern bool go_infinite;

// Run flags. Written by the command loop, the go parser and the search driver
// on the main thread; read by the poll on the same thread.
extern bool searching;  // the search driver runs a search
extern bool pondering;  // a "go ponder" search runs and no "ponderhit" came yet

// Limits beyond the clock and the depth, also filled by the go command.
// node_limit: stop once the nodes of all threads reach it (0: none; checked by
// the poll with the clock). mate_limit: stop once the root score is a proven
// mate in at most that many moves (0: none).
extern uint64_t node_limit;
extern int mate_limit;
// "searchmoves": only these root moves are searched (move codes as generated;
// codes matching no legal move are ignored, and with none left every move is
// searched). search_move_count 0: all moves.
constexpr int SEARCH_MOVES_SIZE = 256;
extern Move search_moves[SEARCH_MOVES_SIZE];
extern int search_move_count;
// Root moves that get exact scores in each iteration ("MultiPV", 1..64; 1 is
// the ordinary search). Set from the option by the go command.
constexpr int MULTI_PV_MAX = 64;
extern int multi_pv;

// The limits of a weaker player's search (limited strength), filled by the go
// command after the limits above; all off (the default) for a normal search,
// which then runs exactly as without them. Unlike node_limit and depth_limit,
// reaching a cap is not a "stop": the result may still be held (for "ponderhit"
// or for the player's think time), so a ponder search obeys the caps too. The
// driver reads the record: it runs a search with a node cap on one thread (a
// level plays alike at every thread count and its budget is not overrun by the
// helpers between two polls), ends the iterations at the depth cap, and picks the
// move played among the multi_pv root lines by the pick rule. The shell's poll
// enforces the node cap (main thread, with the clock).
struct StrengthLimits {
    bool on;             // a limited search: the fields below apply
    uint64_t node_cap;   // the nodes of all threads stop the search here (0: none)
    int depth_cap;       // no iteration beyond this many plies (255: none)
    int lines_shown;     // of the multi_pv lines searched, the reports show this many
    // The pick rule: among the lines with exact scores, a line d centipawns
    // below the best is e^(d / temperature) times less likely than the best, and
    // never played beyond `margin` (temperature 0: always the best). A mate for
    // the side to move is always played, a mated line never while another exists.
    int temperature;
    int margin;
    double draw; // the uniform draw in [0, 1) of this search's pick
};
extern StrengthLimits strength_limits;

// The index of the line to play among `count` lines with exact scores, best
// first, by the pick rule of `limits`.
int pick_root_line(const int* scores, int count, const StrengthLimits& limits);
