// The go parser and the clock allocation: worked figures and edge cases.
#include <gtest/gtest.h>

#include <string>

#include "engine_setup.h"
#include "shell/go.h"
#include "shell/report.h"
#include "shell/options.h"
#include "shell/position_cmd.h"
#include "shell/uci.h"

namespace {

constexpr int64_t INF = TIME_INFINITE;

struct GoCase {
    const char* line;
    Side side;
    bool ponder_on;
    int ponderhit;
    int depth;
    int64_t hard, soft, easy, stable;
    bool no_limit;
    int overhead = 0; // "Move Overhead" in milliseconds
};

const GoCase GO_CASES[] = {
    // Only "infinite": nothing set.
    {"go infinite", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    {"go", BLACK, false, 2, 255, INF, INF, INF, INF, true},
    {"go depth 0", WHITE, false, 2, 1, INF, INF, INF, INF, true},
    {"go depth 7", WHITE, false, 2, 7, INF, INF, INF, INF, true},
    // A node count is searched as a game unless "infinite" makes it analysis.
    {"go nodes 5000", WHITE, false, 2, 255, INF, INF, INF, INF, false},
    {"go nodes 5000 depth 9", WHITE, false, 2, 9, INF, INF, INF, INF, false},
    {"go nodes 5000 infinite", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    {"go mate 3", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    // movetime 5: the first poll stops the search.
    {"go movetime 5", WHITE, false, 2, 255, -5000, INF, INF, INF, false},
    {"go movetime 0", WHITE, false, 2, 255, -9000, INF, INF, INF, false},
    {"go movetime 300", BLACK, false, 2, 255, 290000, INF, INF, INF, false},
    // Sudden death, 60 s: a 48th of 59.5 s, hard limit a fifth.
    {"go wtime 60000 btime 60000", WHITE, false, 2, 255, 11900000, 1239583, 309895, 929687, false},
    // 1 s with Black to move: R = 900000 < 1000000, I = 0.
    {"go wtime 1000 btime 1000", BLACK, false, 2, 255, 45000, 11250, 2812, 8437, false},
    // Below half a second of usable time: the floors.
    {"go wtime 300", WHITE, false, 2, 255, 10000, 5000, 1250, 3750, false},
    // No time left: every budget is already spent.
    {"go wtime -5000", WHITE, false, 2, 255, -1250000, -1250000, -1250000, -1250000, false},
    {"go wtime 0", WHITE, false, 2, 255, 0, 0, 0, 0, false},
    // Near an empty clock the floors would pass the time left: the budgets keep
    // a reserve (three quarters of the clock here) and never exceed the hard limit.
    {"go wtime 19 btime 1561 movestogo 1", WHITE, false, 2, 255, 4750, 4750, 4275, 4750, false},
    {"go wtime 8 btime 1306 movestogo 2", WHITE, false, 2, 255, 2000, 2000, 1250, 2000, false},
    {"go wtime 100 btime 100", BLACK, false, 2, 255, 10000, 5000, 1250, 3750, false},
    {"go wtime 30 btime 30", BLACK, false, 2, 255, 7500, 5000, 1250, 3750, false},
    {"go wtime 15 btime 15", BLACK, false, 2, 255, 3750, 3750, 1250, 3750, false},
    {"go wtime 40 btime 40", BLACK, false, 2, 255, 10000, 5000, 1250, 3750, false},
    // One move to go with a large clock: the whole usable time (the reserve of
    // half a second is already outside it).
    {"go wtime 100000 movestogo 1", WHITE, false, 2, 255, 99500000, 99500000, 24875000, 74625000, false},
    {"go wtime 60000 movestogo 1", WHITE, false, 2, 255, 59500000, 59500000, 14875000, 44625000, false},
    // Move Overhead comes off the clock (and off movetime) first.
    {"go wtime 60000 btime 60000", WHITE, false, 2, 255, 11880000, 1237500, 309375, 928125, false, 100},
    {"go wtime 60000 movestogo 1", WHITE, false, 2, 255, 59400000, 59400000, 14850000, 44550000, false, 100},
    {"go wtime 1000 btime 1000", BLACK, false, 2, 255, 40500, 10125, 2531, 7593, false, 100},
    {"go wtime 300", WHITE, false, 2, 255, 10000, 5000, 1250, 3750, false, 100},
    {"go wtime 100000 btime 100000 movestogo 2", WHITE, false, 2, 255, 74550000, 49700000, 12425000, 37275000,
     false, 100},
    {"go movetime 300", WHITE, false, 2, 255, 190000, INF, INF, INF, false, 100},
    {"go movetime 50", WHITE, false, 2, 255, -60000, INF, INF, INF, false, 100},
    // Clocks of 50 to 200 ms with small increments: the floors, within the reserve.
    {"go wtime 50 winc 10", WHITE, false, 2, 255, 10000, 5000, 1250, 3750, false},
    {"go btime 200 binc 10", BLACK, false, 2, 255, 10000, 5000, 1250, 3750, false, 50},
    {"go wtime 60 winc 5", WHITE, false, 2, 255, 2500, 2500, 1250, 2500, false, 50},
    // The overhead beyond the clock: the budgets are spent, the search moves at once.
    {"go wtime 20 winc 10", WHITE, false, 2, 255, -7500, -7500, -7500, -7500, false, 50},
    // R < 2000000 and a small increment: hard = R / 10, B unchanged.
    {"go wtime 2000 winc 100", WHITE, false, 2, 255, 180000, 160000, 40000, 120000, false},
    // Increment at least R / 40: B = I + R / 30, hard = R / 2.
    {"go wtime 10000 winc 1000", WHITE, false, 2, 255, 4750000, 1316666, 329166, 987499, false},
    // Only the side to move's clock counts.
    {"go btime 60000 binc 1000", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    {"go wtime 10000 winc 1000 btime 60000 binc 0", BLACK, false, 2, 255, 11900000, 1239583, 309895, 929687,
     false},
    // Moves to go: N <= 3 and N > 3 (hard capped by 6 B).
    {"go wtime 100000 btime 100000 movestogo 2", WHITE, false, 2, 255, 74625000, 49750000, 12437500, 37312500,
     false},
    {"go wtime 10000 movestogo 3", WHITE, false, 2, 255, 6333333, 3166666, 791666, 2374999, false},
    {"go wtime 60000 movestogo 20", WHITE, false, 2, 255, 17850000, 2975000, 743750, 2231250, false},
    {"go wtime 60000 winc 2000 movestogo 40", WHITE, false, 2, 255, 20825000, 3487500, 871875, 2615625,
     false},
    {"go wtime 300 movestogo 1", WHITE, false, 2, 255, 270000, 270000, 67500, 202500, false},
    // The ponder reserve: Sometimes f = 6, Always f = 8, Never f = 0.
    {"go ponder wtime 60000", WHITE, true, 2, 255, 11900000, 1416666, 354166, 1062499, false},
    {"go ponder wtime 60000", WHITE, true, 3, 255, 11900000, 1487500, 371875, 1115625, false},
    {"go ponder wtime 60000", WHITE, true, 1, 255, 11900000, 1239583, 309895, 929687, false},
    // The reserve follows the option, also without "ponder" on the line.
    {"go wtime 60000", WHITE, true, 3, 255, 11900000, 1487500, 371875, 1115625, false},
    // A keyword that ends the line is ignored.
    {"go depth", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    {"go wtime 1000 movestogo", WHITE, false, 2, 255, 45000, 11250, 2812, 8437, false},
    {"go wtime", WHITE, false, 2, 255, INF, INF, INF, INF, true},
    // Blanks: several in a row and a trailing one.
    {"go  depth   3 ", WHITE, false, 2, 3, INF, INF, INF, INF, true},
    // The first token is skipped whatever it is (the dispatcher matched "go").
    {"gox depth 4", WHITE, false, 2, 4, INF, INF, INF, INF, true},
    // Absurd numbers stay within 64-bit arithmetic.
    {"go wtime 99999999999999999999 movestogo 99999999999", WHITE, false, 2, 255, 5999994, 999999, 249999,
     749999, false},
};

class GoTable : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoTable, Limits) {
    const GoCase& c = GetParam();
    Position pos{};
    pos.side = uint8_t(c.side);
    ponder_option = c.ponder_on;
    ponderhit_mode = c.ponderhit;
    move_overhead_ms = c.overhead;
    go_command(pos, c.line);
    move_overhead_ms = 0;
    EXPECT_EQ(depth_limit, c.depth);
    EXPECT_EQ(hard_limit_us, c.hard);
    EXPECT_EQ(soft_limit_us, c.soft);
    EXPECT_EQ(easy_limit_us, c.easy);
    EXPECT_EQ(stable_limit_us, c.stable);
    EXPECT_EQ(no_time_limit, c.no_limit);
    ponder_option = false;
    ponderhit_mode = 2;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoTable, ::testing::ValuesIn(GO_CASES));

TEST(GoCommand, FlagsStartFreshOnEachLine) {
    Position pos{};
    pos.side = WHITE;
    ponder_option = true;
    go_command(pos, "go ponder infinite");
    EXPECT_TRUE(pondering);
    EXPECT_TRUE(go_infinite);
    EXPECT_FALSE(go_explicit_limit);
    go_command(pos, "go depth 3 infinite");
    EXPECT_FALSE(pondering);
    EXPECT_TRUE(go_infinite);
    EXPECT_TRUE(go_explicit_limit);
    stop_requested = true;
    pos.stop = 1;
    go_command(pos, "go movetime 100");
    EXPECT_FALSE(go_infinite);
    EXPECT_TRUE(go_explicit_limit);
    EXPECT_FALSE(stop_requested);
    EXPECT_EQ(pos.stop, 0);
    ponder_option = false;
}

TEST(GoCommand, UnknownTokensAreSkippedWithOneLineEach) {
    using ::testing::internal::CaptureStdout;
    using ::testing::internal::GetCapturedStdout;
    Position pos{};
    pos.side = WHITE;
    ponder_option = false;
    struct Case {
        const char* line;
        const char* output;
        int depth;
    };
    const Case cases[] = {
        {"go Depth 3", "info string ignoring go token Depth\ninfo string ignoring go token 3\n", 255},
        {"go depth 3 wtime 1000 x", "info string ignoring go token x\n", 3},
        {"go foo depth 4", "info string ignoring go token foo\n", 4},
        // Without the Ponder option "ponder" still starts a ponder search.
        {"go ponder depth 2", "", 2},
    };
    for (const Case& c : cases) {
        CaptureStdout();
        go_command(pos, c.line);
        EXPECT_EQ(GetCapturedStdout(), c.output) << c.line;
        EXPECT_EQ(depth_limit, c.depth) << c.line;
    }
    EXPECT_TRUE(pondering);
    pondering = false;
}

TEST(GoCommand, NodesMateAndSearchmoves) {
    using ::testing::internal::CaptureStdout;
    using ::testing::internal::GetCapturedStdout;
    start_engine_for_test();
    position_command(root_position, "startpos");
    struct Case {
        const char* line;
        uint64_t nodes;
        int mate;
        const char* moves; // the searchmoves kept, as text
        int depth;
        bool explicit_limit;
        const char* output;
    };
    const Case cases[] = {
        {"go nodes 5000", 5000, 0, "", 255, true, ""},
        {"go nodes 0", 1, 0, "", 255, true, ""},
        {"go nodes 12345678901", 12345678901ull, 0, "", 255, true, ""},
        {"go mate 3", 0, 3, "", 255, false, ""},
        {"go mate 3 depth 9", 0, 3, "", 9, true, ""},
        // A keyword without its number at the end of the line is ignored.
        {"go nodes", 0, 0, "", 255, false, ""},
        {"go depth 4 mate", 0, 0, "", 4, true, ""},
        {"go depth 4 searchmoves", 0, 0, "", 4, true, ""},
        // The move list ends at the next keyword; words that name no move are
        // dropped, moves that are not legal are left to the root to ignore.
        {"go searchmoves e2e4 d2d4 depth 3", 0, 0, "e2e4 d2d4", 3, true, ""},
        {"go searchmoves e2e5 e2e4 e2e4 x9 nodes 100", 100, 0, "e2e5 e2e4 e2e4", 255, true, ""},
        {"go infinite searchmoves g1f3", 0, 0, "g1f3", 255, false, ""},
        {"go mate 2 searchmoves b1c3 movetime 1000 nodes 10 foo wtime 5", 10, 2, "b1c3", 255, true,
         "info string ignoring go token foo\n"},
    };
    for (const Case& c : cases) {
        CaptureStdout();
        go_command(root_position, c.line);
        EXPECT_EQ(GetCapturedStdout(), c.output) << c.line;
        EXPECT_EQ(node_limit, c.nodes) << c.line;
        EXPECT_EQ(mate_limit, c.mate) << c.line;
        std::string moves;
        for (int i = 0; i < search_move_count; i++) {
            if (i) moves += ' ';
            moves += move_text(search_moves[i]).s;
        }
        EXPECT_EQ(moves, c.moves) << c.line;
        EXPECT_EQ(depth_limit, c.depth) << c.line;
        EXPECT_EQ(go_explicit_limit, c.explicit_limit) << c.line;
    }
    // MultiPV is taken from the option at each go line.
    multipv_option = 4;
    go_command(root_position, "go depth 1");
    EXPECT_EQ(multi_pv, 4);
    multipv_option = 1;
    go_command(root_position, "go depth 1");
    EXPECT_EQ(multi_pv, 1);
}

TEST(AllocateTime, WorkedFigures) {
    allocate_time(60000000, 0, 0, 0);
    EXPECT_EQ(soft_limit_us, 1239583);
    EXPECT_EQ(hard_limit_us, 11900000);
    allocate_time(300000, 0, 0, 0);
    EXPECT_EQ(soft_limit_us, 5000);
    EXPECT_EQ(hard_limit_us, 10000);
    // A negative increment counts as none (no division by zero).
    allocate_time(1000000, -50000000, 0, 0);
    EXPECT_EQ(soft_limit_us, 11250);
    EXPECT_EQ(hard_limit_us, 45000);
    allocate_time(100, -5000, 0, 0);
    EXPECT_EQ(hard_limit_us, 25);
}

} // namespace
