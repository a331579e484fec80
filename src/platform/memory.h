// Clearing large blocks of memory on several threads, outside any search.
#pragma once

#include <cstddef>

// Writes zeros over [p, p + bytes), the work shared among up to `threads`
// threads (the caller one of them, the others started for it and ended
// before the return), in pieces of whole 2 MB blocks. Memory that is `fresh`
// (a new anonymous mapping or calloc block, already reading as zero) gets one
// write per 4 KB page instead: that makes the system map and zero every page
// now, so that the first use finds them present. If no thread can be started
// the caller does all the work. Not reentrant: one caller at a time.
void zero_memory(void* p, size_t bytes, bool fresh, int threads);

// The thread count for zero_memory of `bytes`: one per 64 MB, at most the
// processors this process may run on and at most 8.
int zero_memory_threads(size_t bytes);
