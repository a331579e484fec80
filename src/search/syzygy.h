// Endgame tablebases in the Syzygy format, read through the Fathom probing
// library (Debian's libfathom). This module is the only code that sees the
// library: it turns a Position into the library's arguments and the library's
// answers into search values, root move ranks and report figures. Built
// without the library (CMake did not find it), every function here answers
// "no tables" and the shell announces no Syzygy option.
//
// State, by kind:
// - Settings and the loaded tables: written only between searches by the
//   command loop (setoption), read by every search thread during a search.
//   The library's own table state is set up by the loader (the WDL tables)
//   and by the root ranking (the DTZ tables), never by two threads at once.
// - The root ranking of the running search: written by the main thread before
//   the first iteration, read by the main thread's root search and reports.
// - The probe counts: one counter per search thread, written by that thread
//   only and summed by the reports on the main thread (relaxed atomics).
#pragma once

#include <cstdint>

#include "board/position.h"

// Tablebase values rank above every evaluation and below every mate score: a
// win found by a probe at ply p scores VALUE_TB_WIN - p (a loss the negation),
// so that a win reached sooner scores higher.
constexpr int VALUE_TB_WIN = 27000;
// Scores beyond this are mate scores (the reports print them as "mate").
constexpr int VALUE_TB_MATE_FLOOR = 28976;

// The library's results of a WDL probe, from the side to move's view.
enum SyzygyWdl : int {
    SYZYGY_LOSS = 0,
    SYZYGY_BLESSED_LOSS = 1, // lost, but the fifty-move rule saves it
    SYZYGY_DRAW = 2,
    SYZYGY_CURSED_WIN = 3, // won, but not within the fifty-move rule
    SYZYGY_WIN = 4,
    SYZYGY_NONE = -1, // the tables do not answer
};

// True when the engine was built with the probing library.
bool syzygy_available();

// Settings of the options. SyzygyProbeDepth is kept in half-plies (the
// search's unit), the option's plies times two.
extern int syzygy_probe_depth;   // "SyzygyProbeDepth" x 2, 2..200
extern bool syzygy_rule50;       // "Syzygy50MoveRule"
extern int syzygy_probe_limit;   // "SyzygyProbeLimit", 0..7
extern int syzygy_largest;       // most pieces of a loaded table, 0 without tables
extern int syzygy_search_pieces; // min(limit, largest): the search probes up to this

// "SyzygyPath": loads the tables of every folder in the ':'-separated list,
// replacing the ones loaded before; empty or "<empty>" unloads. Every file
// named like a table is checked (tb_files.h) before the library sees it; a
// folder with a file that fails is left out whole. Each file skipped, each
// folder left out or unreadable and the final count are reported through
// `note` (one line each, without "info string"). The library's first probe
// of every loaded WDL table is made here, on the calling thread, so that the
// search threads only ever probe tables the library has already set up (it
// has no locking of its own). The command loop only, between searches.
void syzygy_set_path(const char* value, void (*note)(const char* text));
void syzygy_set_probe_limit(int pieces);

// The value of a WDL result at distance `ply` from the root. With the
// fifty-move rule honoured, cursed wins and blessed losses are draws.
int syzygy_value(int wdl, int ply, bool rule50);

// The search's probe test: the remaining depth reaches SyzygyProbeDepth, the
// last move was a capture or a pawn move (so the tables' fifty-move count is
// exact), no castling right remains and the tables cover the material.
inline bool syzygy_probe_due(const Position& pos, int depth) {
    return syzygy_search_pieces != 0 && pos.state->reversible == 0 && depth >= syzygy_probe_depth &&
           pos.state->castling == 0 && popcount(pos.occupied) <= syzygy_search_pieces;
}
// WDL probe of the node; true with its value when the tables answer (counted
// as a hit of the probing thread).
bool syzygy_probe_search(const Position& pos, int& value);

// Root. syzygy_root_covered: the tables could rank this root (no more pieces
// than min(SyzygyProbeLimit, largest table), no castling right).
// syzygy_rank_root: called with the legal root moves (after "searchmoves");
// when the tables answer, keeps only the moves with the best result (the
// fifty-move counter and Syzygy50MoveRule included; of wins, those within
// the fifty-move rule with a margin, and the fastest), orders them (wins by the fewest
// moves to the next capture or pawn move, losses by the most) and returns
// the new count; otherwise leaves the list and returns count. Main
// thread only.
bool syzygy_root_covered(const Position& pos);
int syzygy_rank_root(Position& pos, MoveEntry* moves, int count);

// The root ranking of the running search: its result (SYZYGY_NONE when the
// tables did not rank the root) and the value every kept move has. Where the
// kept moves are wins whose progress the tables cannot bound by the
// fifty-move rule (cursed wins with the rule off, or no DTZ tables), the
// tables' order stands (syzygy_root_tables_order) and the search may replace
// it only by a mate no longer than syzygy_root_mate_plies: the first move's
// way to the next capture or pawn move, so that a slow mate found early never
// replaces the tables' faster progress.
extern int syzygy_root_wdl;
extern int syzygy_root_value;
extern bool syzygy_root_tables_order;
extern int syzygy_root_mate_plies;

// The result of a ranked root move, from the root side's view, as one of
// SYZYGY_WIN, SYZYGY_DRAW and SYZYGY_LOSS after the fifty-move rule (as set)
// has been applied; SYZYGY_NONE when the root was not ranked or the move was
// not kept. The reports take a line's win/draw/loss from here.
int syzygy_root_move_result(Move m);

// The score the root search gives a move it searched to `v`. Among the kept
// moves, which all have the same result, the search's own scores choose: a
// kept win is one that the fifty-move counter still allows, so whichever the
// search plays, the win stays within the rule. Only where the tables' order
// stands does every kept move score the tables' value, unless the search
// found a mate against the mover or one soon enough for the mover.
// syzygy_shown_score turns a score into what the reports show: the tables'
// value, unless it is a mate.
inline int syzygy_root_score(int v) {
    if (!syzygy_root_tables_order || v < -VALUE_TB_MATE_FLOOR) return v;
    if (v > VALUE_TB_MATE_FLOOR && VALUE_MATE - v <= syzygy_root_mate_plies) return v;
    return syzygy_root_value;
}
inline int syzygy_shown_score(int v) {
    if (syzygy_root_wdl == SYZYGY_NONE || v < -VALUE_TB_MATE_FLOOR || v > VALUE_TB_MATE_FLOOR) return v;
    return syzygy_root_value;
}

// Start of a search (main thread, the other threads idle): zeroes the probe
// counts and forgets the last root ranking. Tablebase values in the
// transposition table were true only of the tables and settings they came
// from: a new SyzygyPath or SyzygyProbeLimit drops them at once (between
// searches, off the clock), a changed SyzygyProbeDepth or Syzygy50MoveRule
// here. Only where a search with tables has run since the last drop is the
// table scanned.
void syzygy_new_search();
// Probe counts summed over the threads.
uint64_t syzygy_hits();
