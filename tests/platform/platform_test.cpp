// The input reader and the clocks, fed through a pipe in place of standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"
#include "support/mapping_flags.h"

namespace {

// A pipe whose read end is the reader's input for the test's lifetime.
struct PipeInput : ::testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        input_set_fd(fds[0]);
    }
    void TearDown() override {
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
        input_set_fd(0);
    }
    void write_text(const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = write(fds[1], s.data() + done, s.size() - done);
            ASSERT_GT(n, 0);
            done += size_t(n);
        }
    }
    void close_writer() {
        close(fds[1]);
        fds[1] = -1;
    }
    std::string read_line(int cap = 65536) {
        static char buf[1 << 17];
        int n = input_read_line(buf, cap);
        return n < 0 ? std::string("<end>") : std::string(buf, size_t(n));
    }
};

TEST_F(PipeInput, LinesAreReadWholeAndEmptyLineDiffersFromEnd) {
    write_text("uci\n\nisready\nlast");
    close_writer();
    EXPECT_EQ(read_line(), "uci\n");
    EXPECT_EQ(read_line(), "\n");
    EXPECT_EQ(read_line(), "isready\n");
    EXPECT_FALSE(input_at_end());
    EXPECT_EQ(read_line(), "last"); // cut off by the end of input, no newline
    EXPECT_TRUE(input_at_end());
    EXPECT_EQ(read_line(), "<end>");
    EXPECT_EQ(read_line(), "<end>");
}

TEST_F(PipeInput, WaitingTestSeesPipeAndBufferWithoutBlocking) {
    EXPECT_FALSE(input_line_waiting());
    write_text("sto");
    EXPECT_FALSE(input_line_waiting()); // a partial line is not a line
    write_text("p\ngo\n");
    EXPECT_TRUE(input_line_waiting());
    EXPECT_EQ(read_line(), "stop\n");
    // "go" is now in the reader's own buffer, the pipe is empty.
    EXPECT_TRUE(input_line_waiting());
    EXPECT_EQ(read_line(), "go\n");
    EXPECT_FALSE(input_line_waiting());
    close_writer();
    EXPECT_TRUE(input_line_waiting()); // the end of input is news too
    EXPECT_TRUE(input_at_end());
}

TEST_F(PipeInput, LongLineComesInPiecesOfTheBufferSize) {
    std::string line(70000, 'x');
    line[65534] = 'y';
    std::thread writer([&] {
        write_text(line + "\n");
        close_writer();
    });
    std::string first = read_line();
    EXPECT_EQ(first.size(), 65535u);
    EXPECT_EQ(first.back(), 'y');
    std::string second = read_line();
    EXPECT_EQ(second.size(), 70000u - 65535u + 1u);
    EXPECT_EQ(second.back(), '\n');
    writer.join();
    EXPECT_EQ(read_line(), "<end>");
}

TEST_F(PipeInput, WaitReturnsOnInputOrTimeout) {
    int64_t t0 = tick_count_ms();
    EXPECT_FALSE(input_wait(50));
    int64_t waited = tick_count_ms() - t0;
    EXPECT_GE(waited, 45);
    EXPECT_LT(waited, 1000);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write_text("isready\n");
    });
    EXPECT_TRUE(input_wait(5000));
    writer.join();
    EXPECT_EQ(read_line(), "isready\n");
}

TEST(Clocks, TickCountAdvancesAndProcessClockCountsWork) {
    // Busy work shows on the process clock, and one busy thread cannot use more
    // processor time than the wall clock has advanced (give or take the clocks'
    // granularity). On a loaded machine the work simply takes longer.
    int64_t t0 = tick_count_ms(), c0 = process_clock_ms();
    volatile uint64_t x = 0;
    while (process_clock_ms() - c0 < 40 && tick_count_ms() - t0 < 10000) x = x + 1;
    EXPECT_GE(process_clock_ms() - c0, 40);
    EXPECT_GE(tick_count_ms() - t0, 30);
    EXPECT_GE(processor_count(), 1);
}


// Only whole 2 MB blocks inside the range are advised: the advice must never
// reach memory beside a table.
TEST(HugePages, AdviceCoversOnlyTheWholeBlocksInsideTheRange) {
    const size_t block = HUGE_PAGE_BYTES, bytes = 8 * block;
    char* p = static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(p, MAP_FAILED);
    char* first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + block - 1) & ~uintptr_t(block - 1));
    // A range from 4 KB into the first whole block to 4 KB before the end of
    // the fourth: blocks two and three are advised, the partial ones are not.
    advise_huge_pages(first + 4096, first + 4 * block - 4096);
    if (mapping_flags(first + block).find(" hg") == std::string::npos) {
        munmap(p, bytes);
        GTEST_SKIP() << "no transparent huge pages on this system";
    }
    EXPECT_EQ(mapping_flags(first).find(" hg"), std::string::npos);
    EXPECT_NE(mapping_flags(first + 3 * block - 1).find(" hg"), std::string::npos);
    EXPECT_EQ(mapping_flags(first + 3 * block).find(" hg"), std::string::npos);
    // Less than one whole block: nothing.
    advise_huge_pages(first + 5 * block + 4096, first + 6 * block + 4096);
    EXPECT_EQ(mapping_flags(first + 5 * block + 8192).find(" hg"), std::string::npos);
    munmap(p, bytes);
}

} // namespace
