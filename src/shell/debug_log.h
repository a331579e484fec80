// "Debug Log File": a copy of the protocol traffic. Every line read is
// appended as ">> line", every line written as "<< line", each flushed at
// once, in the order they happened.
#pragma once

#include <cstddef>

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
