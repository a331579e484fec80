// The poll: limits, the periodic line, waiting lines, and the end of input.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "engine_setup.h"
#include "platform/platform.h"
#include "search/search.h"
#include "shell/go.h"
#include "shell/poll.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A search "running" for `elapsed_ms`, with the limits of a go line, and a
// pipe as the input.
struct Poll : ::testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override {
        start_engine_for_test();
        ASSERT_EQ(pipe(fds), 0);
        input_set_fd(fds[0]);
    }
    void TearDown() override {
        searching = false;
        pondering = false;
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
        input_set_fd(0);
        root_position.stop = 0;
    }
    void start(const char* go, int64_t elapsed_ms) {
        go_command(root_position, go);
        searching = true;
        search_start_us = (tick_count_ms() - elapsed_ms) * 1000;
        last_info_us = 0;
        score_dropped = easy_move = best_move_changed = false;
        first_iteration_complete = true;
    }
    std::string poll(int depth) {
        CaptureStdout();
        poll_input(root_position, depth);
        return GetCapturedStdout();
    }
    void write_text(const char* s) { ASSERT_EQ(write(fds[1], s, strlen(s)), ssize_t(strlen(s))); }
};

TEST_F(Poll, DepthAndHardLimits) {
    start("go depth 5", 10);
    poll(4);
    EXPECT_FALSE(stop_requested);
    poll(5);
    EXPECT_TRUE(stop_requested);
    EXPECT_EQ(root_position.stop, 1);

    start("go movetime 100", 50);
    poll(0);
    EXPECT_FALSE(stop_requested);
    start("go movetime 100", 95);
    poll(0);
    EXPECT_TRUE(stop_requested); // hard limit 90 ms
}

TEST_F(Poll, SpentBudgetsWaitForTheFirstCompleteIteration) {
    // A poll inside the first iteration leaves a spent clock or node count
    // alone; the first poll after it stops the search.
    for (const char* go : {"go movetime 1", "go wtime 1 btime 1", "go nodes 1"}) {
        start(go, 20);
        root_position.nodes = 5000;
        first_iteration_complete = false;
        poll(0);
        EXPECT_FALSE(stop_requested) << go;
        first_iteration_complete = true;
        poll(1);
        EXPECT_TRUE(stop_requested) << go;
    }
    root_position.nodes = 0;
}

TEST_F(Poll, SoftLimitsOnlyAtIterationEndsFromEightPlies) {
    // 60 s sudden death: soft 1239 ms, stable 929 ms, easy 309 ms.
    root_position.side = WHITE;
    start("go wtime 60000", 1300);
    poll(0);
    poll(7);
    EXPECT_FALSE(stop_requested);
    score_dropped = best_move_changed = true;
    poll(8);
    EXPECT_FALSE(stop_requested); // the score dropped: keep going
    score_dropped = false;
    poll(8);
    EXPECT_TRUE(stop_requested);

    start("go wtime 60000", 400);
    best_move_changed = true;
    easy_move = true;
    poll(7);
    EXPECT_FALSE(stop_requested);
    poll(9);
    EXPECT_TRUE(stop_requested);

    start("go wtime 60000", 1000);
    poll(10);
    EXPECT_TRUE(stop_requested); // stable: past 929 ms with the same best move
}

TEST_F(Poll, PonderingIgnoresTheLimitsAndThePeriodicLine) {
    ponder_option = true;
    start("go ponder movetime 10", 3000);
    EXPECT_EQ(poll(8), "");
    EXPECT_FALSE(stop_requested);
    ponder_option = false;
}

TEST_F(Poll, PeriodicLineOncePerSecond) {
    start("go infinite", 500);
    EXPECT_EQ(poll(0), "");
    start("go infinite", 1500);
    EXPECT_EQ(poll(0).rfind("info time 15", 0), 0u);
    EXPECT_EQ(poll(0), ""); // printed less than a second ago
    EXPECT_FALSE(stop_requested);
}

TEST_F(Poll, WaitingLinesRunUntilTheSearchIsStopped) {
    start("go infinite", 0);
    write_text("isready\nstop\nisready\n");
    EXPECT_EQ(poll(0), "readyok\n");
    EXPECT_TRUE(stop_requested);
    EXPECT_FALSE(result_on_hold());
    // The line after "stop" waits in the input for the command loop.
    searching = false;
    CaptureStdout();
    read_command(root_position);
    EXPECT_EQ(GetCapturedStdout(), "readyok\n");
}

TEST_F(Poll, EndOfInputEndsOnlySearchesWithoutLimits) {
    close(fds[1]);
    fds[1] = -1;
    start("go depth 30", 0);
    poll(0);
    EXPECT_FALSE(stop_requested);
    start("go infinite", 0);
    EXPECT_TRUE(result_on_hold());
    poll(0);
    EXPECT_TRUE(stop_requested);
    start("go", 0);
    poll(0);
    EXPECT_TRUE(stop_requested);
}

TEST_F(Poll, HoldEndsWithStopOrPonderhit) {
    start("go infinite", 0);
    EXPECT_TRUE(result_on_hold());
    write_text("isready\nstop\n");
    CaptureStdout();
    wait_for_stop(root_position);
    EXPECT_EQ(GetCapturedStdout(), "readyok\n");
    EXPECT_FALSE(result_on_hold());

    start("go infinite depth 4", 0);
    EXPECT_FALSE(result_on_hold()); // a depth of its own keeps its effect

    ponder_option = true;
    ponderhit_mode = 2;
    start("go ponder wtime 1000 btime 1000", 0);
    EXPECT_TRUE(result_on_hold());
    write_text("ponderhit\n");
    wait_for_stop(root_position);
    EXPECT_FALSE(pondering);
    EXPECT_FALSE(result_on_hold());
    ponder_option = false;
}

} // namespace
