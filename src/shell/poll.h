// Input polling during a search: the clock checks against the go limits, the
// periodic info line, and the command lines that arrive while the search runs.
#pragma once

#include "board/position.h"

// Called by make (depth 0, every 4096 White moves of the main thread) and by the
// driver after each iteration (the finished depth in plies). May end the search
// through abort_search; "quit" ends the process.
void poll_input(Position& pos, int depth);

// The command loop's line reader, which the loop installs at start-up: the
// poll reads and runs the lines that arrive during a search through it.
extern void (*read_command_hook)(Position& pos);
// Reads and runs one line through the hook (nothing without one).
void poll_read_command(Position& pos);

// The milliseconds a limited-strength search still holds its result for
// its think time (0: none), installed by the strength code at start-up.
extern int (*think_time_left_hook)();

// True when a command line can be read without blocking (or the input ended).
bool input_available();

// True while the search's result must not be reported yet: a "go infinite" (or
// "go mate") search without a depth, nodes or movetime of its own, or a ponder
// search, that has not been told to stop (UCI allows no bestmove before "stop"
// or "ponderhit"); or a limited-strength search within its think time.
bool result_on_hold();

// For the driver once the search is over while result_on_hold(): waits for
// input, dispatching lines (answering "isready", taking "stop", "ponderhit",
// "quit") until result_on_hold() is false. The end of input counts as "stop".
void wait_for_stop(Position& pos);
