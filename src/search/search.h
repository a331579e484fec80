// The searches above the low-depth and quiescence searches: the cut-node and
// all-node searches, the exclusion (singular-move) searches, the PV search, the
// root search and the iterative-deepening driver, with the search-wide results
// and flags that the reports and the input poll read.
//
// Every side-dependent search is written once as a template on the side in its
// .cpp file; the functions declared here are the thin per-side wrappers.
//
// Depths are in half-plies (one ply = 2), scores in centipawns from the side to
// move's view, being mated at ply p scores p - VALUE_MATE. A search whose
// Position has its stop flag set returns 0 at once and stores nothing.
#pragma once

#include "board/position.h"
#include "search/limits.h"

// ---------------------------------------------------------------------------
// Search-wide results and flags. Written by the main search thread only; read by
// the reports and the input poll between nodes of the same thread.

constexpr int ROOT_MOVES_SIZE = 512; // generous: the pseudo-legal list is built before the legality filter

// Root move list: move in bits 0-14, ordering key (score + 32768) in bits 16-31,
// ended by 0.
extern MoveEntry root_moves[ROOT_MOVES_SIZE];

extern Move root_best_move;          // best move so far, printed by bestmove
extern int root_score;               // its value; centre of the aspiration window
extern int root_depth;               // half-plies of the iteration that produced it
extern int previous_root_depth;      // root_depth of the previous search; 1000 after ucinewgame
extern int previous_iteration_score; // root_score after the last finished iteration
extern int instant_move_allowed;     // 1 after a normal search; 0 after an instant move or ucinewgame

// Every root move has been searched in an iteration (or an instant move from
// the previous search stands): until then the poll applies no time or node
// limit, so that even a spent budget plays the best move of a complete
// one-ply search. Cleared by run_search.
extern bool first_iteration_complete;

// Flags the poll reads at iteration ends to decide an early stop.
extern bool easy_move;         // the first root move is clearly best
extern bool best_move_changed; // a later root move became best in this iteration
extern bool score_dropped;     // this iteration's score fell more than 25 below the last

// MultiPV results of the last complete iteration (multi_pv > 1 only): the
// first move and the exact score of each line, best first.
extern int multi_pv_count;
extern Move multi_pv_moves[MULTI_PV_MAX];
extern int multi_pv_scores[MULTI_PV_MAX];

// The plies of the iteration in which the final best move became best (its
// first iteration if it never changed): how soon the search saw it.
extern int best_move_plies;

// Start of the running search in microseconds (tick count x 1000). "ponderhit"
// in the Never mode (and at a limited strength level) moves it to restart the
// clock. Written and read on the main thread only.
extern int64_t search_start_us;

// The search's clock: the steady tick count in microseconds (millisecond
// grain). Reading it needs no lock.
int64_t search_clock_us();
// Microseconds since search_start_us.
int64_t search_elapsed_us();

// What the search asks of the program around it, installed by the shell at
// start-up so that the search depends on no higher layer. Every hook has a
// silent default (no poll, no output, nothing held), which is what a program
// that never starts the shell gets.
struct SearchHooks {
    // Clock and input check after each iteration (depth: the finished depth in
    // plies); may set the searched Position's stop flag.
    void (*poll)(Position& pos, int depth);
    // A search starts: the shell resets what it keeps per search (ponder move,
    // process clock at the start, the pending new-game mark).
    void (*search_started)();
    // True while the result must not be reported yet ("go infinite" or ponder
    // without "stop"); wait_for_stop then waits for the command that ends it.
    bool (*result_on_hold)();
    void (*wait_for_stop)(Position& pos);
    // Reports: "info depth N" at the start of an iteration, the move being
    // searched at the root (1-based number), a principal-variation line and the
    // final bestmove.
    void (*report_depth)(int plies);
    void (*report_currmove)(Move m, int number);
    void (*report_pv)(Position& pos, int64_t elapsed_us, int alpha, int score, int beta);
    void (*report_bestmove)(Position& pos);
    // MultiPV: the multi_pv_count lines of the last complete iteration, best
    // first (multi_pv_moves, multi_pv_scores).
    void (*report_lines)(Position& pos, int64_t elapsed_us);
};
extern SearchHooks search_hooks;

// When false, the driver prints nothing (no info lines, no bestmove): used by the
// bench program to time the search without console output. True by default.
extern bool search_output;

// ---------------------------------------------------------------------------
// Cut-node and all-node searches, window (beta - 1, beta). The not-in-check
// variants take depth >= 8; the in-check variants any depth.
int search_cut_white(Position& pos, int beta, int depth);
int search_cut_black(Position& pos, int beta, int depth);
int search_cut_check_white(Position& pos, int beta, int depth);
int search_cut_check_black(Position& pos, int beta, int depth);
int search_all_white(Position& pos, int beta, int depth);
int search_all_black(Position& pos, int beta, int depth);
int search_all_check_white(Position& pos, int beta, int depth);
int search_all_check_black(Position& pos, int beta, int depth);

// Exclusion searches: the position searched with move `excluded` left out, window
// (beta - 1, beta); a result below beta means every other move fails low.
int search_exclude_white(Position& pos, int beta, int depth, Move excluded);
int search_exclude_black(Position& pos, int beta, int depth, Move excluded);
int search_exclude_check_white(Position& pos, int beta, int depth, Move excluded);
int search_exclude_check_black(Position& pos, int beta, int depth, Move excluded);

// Table key of an exclusion search: the position key with the side to move's
// king added on the excluded move's origin and the enemy king on its destination.
uint64_t exclusion_key(const Position& pos, Move excluded);

// Full-window search along the principal variation; in_check says whether the
// side to move is in check.
int search_pv_white(Position& pos, int alpha, int beta, int depth, bool in_check);
int search_pv_black(Position& pos, int alpha, int beta, int depth, bool in_check);

// One iteration over root_moves at the given (even) depth; returns its best value.
int search_root_white(Position& pos, int alpha, int beta, int depth);
int search_root_black(Position& pos, int alpha, int beta, int depth);

// The search at a split point, run by each worker thread on its slot (a copy of
// the split node; smp/smp.h): takes the node's moves from the shared picker and
// searches them, and the last worker out stores the node's result. Installed as
// the parallel search's work at start-up. The six move loops it runs, by node
// type and side to move:
void search_split_point(Position& worker);
void split_loop_pv_white(Position& worker);
void split_loop_pv_black(Position& worker);
void split_loop_all_white(Position& worker);
void split_loop_all_black(Position& worker);
void split_loop_cut_white(Position& worker);
void split_loop_cut_black(Position& worker);

// What a root helper thread of the parallel search runs on its copy of the
// root (smp/smp.h): full-window searches of the root at rising depths, each
// one's nodes left in the transposition table for the other threads, until
// the search is stopped. Reports nothing and changes no search-wide result.
void search_root_helper(Position& root_copy);

// The whole search of a "go" command on the root position: prepares the position
// and the table generation, iterates, holds the result where the protocol asks
// for it, restores the position and prints the final info line and bestmove.
// The go limits must have been set (go_command) before.
void run_search(Position& pos);
void iterate_white(Position& pos);
void iterate_black(Position& pos);

// The preparation of the searched Position that run_search does before it
// iterates (also used by the tools and tests that call a search directly):
// rebuilds key_history from the state stack, applies the analysis repetition
// rule when no_time_limit is set, moves the current record to slot 1 of the
// stack with the others cleared, and sets ply, nodes and stop to 0.
void prepare_search_root(Position& pos);

// The driver's own reset of the values carried between searches ("ucinewgame").
void reset_search_carry();
