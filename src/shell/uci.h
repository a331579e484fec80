// The UCI command loop: protocol output, the line reader and dispatcher, the
// answer to "uci", the "ucinewgame" reset and the shell's flags and option
// values. The fatal exits are in platform/fatal.h.
#pragma once

#include "board/position.h"
#include "platform/fatal.h"
#include "search/limits.h"
#include "smp/smp.h"

#define ENGINE_NAME "ostrel"
#define ENGINE_VERSION (sizeof(void*) == 8 ? "2.4r1_x64" : "2.4r1_w32")

// Longest command line the reader takes in one piece (the buffer holds one more).
constexpr int COMMAND_BUFFER_SIZE = 65536;
// A fatal message may quote a whole command line.
static_assert(COMMAND_BUFFER_SIZE + 512 <= FATAL_MESSAGE_ROOM);

// The position the command loop edits and every search starts from; its state
// stack (STATE_STACK_SIZE records) is owned by the shell for the life of the
// process.
extern Position root_position;
extern PositionState root_state_stack[STATE_STACK_SIZE];

// Shell flags (the run flags `searching` and `pondering` are in
// search/limits.h, position_valid in board/derive.h). Written by the command loop, the go parser and the search driver
// on the main thread; read by the poll on the same thread.
extern bool new_game_pending; // "ucinewgame" came and no search has started since
// Set by abort_search: the running search has been told to stop. The poll reads
// no further lines once it is set; cleared by the go parser.
extern bool stop_requested;

// Option values (see options.h for setoption).
extern bool ponder_option;   // "Ponder"
extern int ponderhit_mode;   // "Move on Ponderhit": 1 Never, 2 Sometimes, 3 Always
// "MultiProcessing" and "NumCPUs" are kept by the parallel search (smp/smp.h).

// Formatted write to standard output, then a flush. All protocol output goes
// through it.
void uci_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one command line (at most 65535 characters; a longer line is split)
// and dispatches it. At the end of input with no search running the process
// ends with exit code 0; during a search the end of input is left to the poll.
void read_command(Position& pos);

// Executes one command line (without its newline). Lines that match no
// command are ignored. "position" and "go" arriving during a search end the
// search and are kept to run once it is over (see run_deferred_command).
void dispatch_command(Position& pos, const char* line);

// Runs the command kept back while a search ran, if any; true if one ran.
bool run_deferred_command(Position& pos);

// Start-up after the banner: root position and state stack, option defaults,
// search threads, table allocation, every precomputed table in dependency
// order, then new_game. Called once by the program (and by tools and tests).
void engine_init();

// The answer to "uci": id lines, option lines, "uciok".
void send_uci_id();

// The "ucinewgame" reset (also run once at start-up): initial position, fresh
// tables.
void new_game(Position& pos);

// Tells a running search to stop: sets `stop` on the searching Position(s)
// and stop_requested. The search functions see `stop` and unwind; the driver
// then reports. Does nothing when no search runs.
void abort_search();

// The Position the running search polls from (set by the poll); abort_search
// sets its `stop` flag as well as root_position's.
extern Position* polled_position;
