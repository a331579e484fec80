// The small operating-system layer: line input on standard input through our
// own buffer, a non-blocking "is a line waiting" test that sees both that buffer
// and the pipe or terminal behind it, the clocks and the processor count.
// There is no input thread: the search asks the input test from its poll.
#pragma once

#include <cstdint>

// Reads one line from the input like fgets: at most cap - 1 characters, stopping
// after a newline (which is kept), then a terminating 0. Blocks until a line, a
// full buffer or the end of input. Returns the number of characters stored, or
// -1 at the end of input when nothing was left to read (so an empty line, which
// gives 1 for its newline, is told apart from the end of input).
int input_read_line(char* buf, int cap);

// True when input_read_line would return without blocking: a whole line (or
// 65535 characters) is buffered, or the input has ended. Never blocks.
bool input_line_waiting();

// True once the end of input has been seen and every buffered character has
// been read.
bool input_at_end();

// Waits up to timeout_ms milliseconds (negative: without limit) until a line is
// waiting or the input has ended; returns input_line_waiting().
bool input_wait(int timeout_ms);

// Makes fd the input (standard input, fd 0, at start) and drops anything
// buffered. For tests that feed the reader through a pipe.
void input_set_fd(int fd);

// Milliseconds of a steady clock (the tick count every search time is taken from).
int64_t tick_count_ms();

// The operating system's number of this process (for seeds that differ
// between processes started at the same moment).
uint64_t process_id();

// Processor time used by the whole process (all threads), in milliseconds.
int64_t process_clock_ms();

// Number of processors the operating system reports (at least 1).
int processor_count();

// Number of processors this process may run on (its affinity mask; at least 1).
int usable_processor_count();

// Size of a huge page; static tables aligned to it can be given huge pages whole.
constexpr unsigned long HUGE_PAGE_BYTES = 2ul << 20;

// Asks for huge pages (2 MB) for the whole 2 MB blocks inside [begin, end), so
// that random accesses all over a large table do not also miss the
// address-translation cache. Only a hint: it changes no contents and is
// ignored where the system has no such pages.
void advise_huge_pages(void* begin, void* end);

// The same for the zero-initialised static data, where the evaluation cache,
// the material table and the built-in pawn hash live. Must come before those
// tables are first written: pages already touched keep their small size.
void advise_huge_pages_for_static_tables();
