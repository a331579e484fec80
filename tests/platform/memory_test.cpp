// Clearing memory on several threads: every byte of the range and no byte
// beside it, and every page of fresh memory mapped by the time it returns.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/memory.h"
#include "platform/platform.h"

namespace {

TEST(ZeroMemory, ClearsTheRangeAndNothingBeside) {
    // Sizes around the 2 MB pieces, thread counts from one to more pieces
    // than the size has.
    const size_t sizes[] = {1, 4095, 2 * HUGE_PAGE_BYTES, 5 * HUGE_PAGE_BYTES + 12345};
    const int threads[] = {1, 2, 3, 8};
    for (size_t n : sizes)
        for (int t : threads) {
            std::vector<unsigned char> buf(n + 2, 0xab);
            zero_memory(buf.data() + 1, n, false, t);
            EXPECT_EQ(buf[0], 0xab) << n << " " << t;
            EXPECT_EQ(buf[n + 1], 0xab) << n << " " << t;
            size_t nonzero = 0;
            for (size_t i = 1; i <= n; i++) nonzero += buf[i] != 0;
            EXPECT_EQ(nonzero, 0u) << n << " bytes on " << t << " threads";
        }
}

TEST(ZeroMemory, FreshMemoryIsMappedWhole) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = 6 * HUGE_PAGE_BYTES + 3 * page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    ASSERT_EQ(mincore(p, bytes, resident.data()), 0);
    size_t before = 0;
    for (unsigned char r : resident) before += r & 1;
    EXPECT_EQ(before, 0u);
    zero_memory(p, bytes, true, 3);
    ASSERT_EQ(mincore(p, bytes, resident.data()), 0);
    size_t after = 0;
    for (unsigned char r : resident) after += r & 1;
    EXPECT_EQ(after, resident.size());
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i += 997) ASSERT_EQ(c[i], 0) << i;
    munmap(p, bytes);
}

} // namespace
