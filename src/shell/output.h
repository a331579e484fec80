// The shell's lowest floor: protocol output and the "Debug Log File" copy of
// the traffic. Everything in the shell may print through it; it calls nothing
// above it.
#pragma once

#include <cstddef>

// Formatted write to standard output, then a flush; the text also goes to the
// debug log. All protocol output goes through it. A closed output (the GUI
// has gone) ends the process as the end of input does: the log is flushed and
// the exit code is 0.
void uci_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs the handling of a closed output: SIGPIPE is ignored, so a write to
// a closed pipe fails with EPIPE, which uci_print turns into a clean exit.
void output_init();

// The debug log: every line read is appended as ">> line", every line written
// as "<< line", each marked with the process id (several engine processes of
// one GUI may share a file) and flushed at once, in the order they happened.

// Opens `path` for appending (closing any log that was open); an empty path
// only closes. A path that cannot be opened gets one "info string" line and
// leaves no log open.
void debug_log_open(const char* path);

// True while a log is open.
bool debug_log_active();

// A line read (without its newline) and a block written (one or more whole
// lines, each ending in a newline, or a last line without one).
void debug_log_input(const char* line);
void debug_log_output(const char* text, size_t length);
