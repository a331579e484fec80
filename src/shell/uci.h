// The top of the shell: the UCI command loop. It reads the command lines,
// dispatches them, keeps back the lines that must wait for a running search to
// end, answers "uci" and starts the engine up. Nothing in the shell below it
// calls up into it (the poll reads lines through a hook this file installs).
#pragma once

#include "platform/fatal.h"
#include "shell/output.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "smp/smp.h"

#define ENGINE_NAME "ostrel"
#define ENGINE_VERSION (sizeof(void*) == 8 ? "2.4r1_x64" : "2.4r1_w32")

// Longest command line taken, in characters without its line end; a longer
// line is dropped whole with one "info string" (the buffer holds one more).
constexpr int COMMAND_BUFFER_SIZE = 65536;
// A fatal message may quote a whole command line.
static_assert(COMMAND_BUFFER_SIZE + 512 <= FATAL_MESSAGE_ROOM);

// Reads one command line and dispatches it. At the end of input with no
// search running the process ends with exit code 0; during a search the end
// of input is left to the poll.
void read_command(Position& pos);

// Executes one command line (without its newline). The command is the line's
// first word, exactly; a line whose first word is no command gets one "info
// string" (an empty line none). "position", "go", "setoption" and
// "ucinewgame" arriving during a search end the search and are kept to run
// once it is over (see run_deferred_command); "d", "eval" and "flip" are
// refused during a search with one "info string".
void dispatch_command(Position& pos, const char* line);

// Runs the command kept back while a search ran, if any; true if one ran.
bool run_deferred_command(Position& pos);

// Start-up after the banner: root position and state stack, option defaults,
// search threads, table allocation, every precomputed table in dependency
// order, then new_game. Called once by the program (and by tools and tests).
void engine_init();

// The answer to "uci": id lines, the option table's lines, "uciok".
void send_uci_id();
