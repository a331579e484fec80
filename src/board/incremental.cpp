// Storage of the tables that make keeps the incremental fields with.
#include "board/incremental.h"

#include "platform/platform.h"

int32_t pst[16][64];

alignas(HUGE_PAGE_BYTES) Relaxed<uint64_t> eval_cache[MAX_THREADS][EVAL_CACHE_SIZE];
