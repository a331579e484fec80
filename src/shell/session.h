// The shell's shared state: the root position every command edits and every
// search starts from, the flags of the running search that the commands and the
// poll read, the "stop" of a running search and the "ucinewgame" reset. It
// stands just above the output, below every command.
#pragma once

#include "board/position.h"
#include "search/limits.h"

// The position the command loop edits and every search starts from; its state
// stack (STATE_STACK_SIZE records) is owned by the shell for the life of the
// process.
extern Position root_position;
extern PositionState root_state_stack[STATE_STACK_SIZE];

// Shell flags (the run flags `searching` and `pondering` are in
// search/limits.h, position_valid in board/derive.h). Written by the command
// loop, the go parser and the search driver on the main thread; read by the
// poll on the same thread.
extern bool new_game_pending; // "ucinewgame" came and no search has started since
// Set by abort_search: the running search has been told to stop. The poll reads
// no further lines once it is set; cleared by the go parser.
extern bool stop_requested;

// The Position the running search polls from (set by the poll); abort_search
// sets its `stop` flag as well as root_position's.
extern Position* polled_position;

// Tells a running search to stop: sets `stop` on the searching Position(s)
// and stop_requested. The search functions see `stop` and unwind; the driver
// then reports. Does nothing when no search runs.
void abort_search();

// The "ucinewgame" reset (also run once at start-up): initial position, fresh
// tables.
void new_game(Position& pos);
