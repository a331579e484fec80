/*
 * Zeroes a block by cutting it into equal pieces, the last one possibly shorter, which threads
 * clear through one shared job; small blocks and single-thread calls bypass the job.
 */
#include "platform/memory.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/threads.h"

namespace {

constexpr size_t SMALL_PAGE = 4096;
constexpr size_t THREAD_SHARE = size_t(64) << 20;
constexpr int MAX_CLEAR_THREADS = 8;

// The job of the current zero_memory call: written before its threads start,
// read-only while they run.
struct ZeroJob {
    char* base;
    size_t bytes;
    size_t piece;
    bool fresh;
};
ZeroJob job;

void zero_range(char* p, size_t n, bool fresh) {
    if (!fresh) {
        std::memset(p, 0, n);
        return;
    }
    // One byte per page is enough only because the rest already reads as zero.
    for (size_t off = 0; off < n; off += SMALL_PAGE) p[off] = 0;
}

void zero_piece(int i) {
    const size_t begin = size_t(i) * job.piece;
    if (begin < job.bytes) {
        const size_t n = job.bytes - begin < job.piece ? job.bytes - begin : job.piece;
        zero_range(job.base + begin, n, job.fresh);
    }
}

} // namespace

int zero_memory_threads(size_t bytes) {
    // Rounds down: 200 MB gives 3, under 64 MB gives 0, which the return raises to 1.
    int n = int(bytes / THREAD_SHARE);
    const int cpus = usable_processor_count();
    if (n > cpus) n = cpus;
    if (n > MAX_CLEAR_THREADS) n = MAX_CLEAR_THREADS;
    return n < 1 ? 1 : n;
}

void zero_memory(void* p, size_t bytes, bool fresh, int threads) {
    if (threads <= 1 || bytes < 2 * HUGE_PAGE_BYTES) {
        zero_range(static_cast<char*>(p), bytes, fresh);
        return;
    }
    size_t piece = (bytes + size_t(threads) - 1) / size_t(threads);
    // Rounding up can leave fewer pieces than threads: 10 MB for 4 threads gives 2.5, rounded to 4
    // MB, so three pieces of 4, 4 and 2 MB.
    piece = (piece + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const int pieces = int((bytes + piece - 1) / piece);
    job.base = static_cast<char*>(p);
    job.bytes = bytes;
    job.piece = piece;
    job.fresh = fresh;
    run_on_threads(zero_piece, pieces);
}
