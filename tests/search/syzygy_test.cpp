// The tablebase module's own rules: the value of a WDL result (the
// fifty-move rule turns cursed wins and blessed losses into draws; tablebase
// values lie between the evaluations and the mate scores) and the test that
// decides whether the search probes a node.
#include <gtest/gtest.h>

#include "search/syzygy.h"

namespace {

TEST(Syzygy, ResultValues) {
    struct Case {
        int wdl, ply;
        bool rule50;
        int value;
    };
    const Case cases[] = {
        {SYZYGY_WIN, 3, true, VALUE_TB_WIN - 3},
        {SYZYGY_WIN, 3, false, VALUE_TB_WIN - 3},
        {SYZYGY_CURSED_WIN, 3, true, 0},
        {SYZYGY_CURSED_WIN, 3, false, VALUE_TB_WIN - 3},
        {SYZYGY_DRAW, 3, true, 0},
        {SYZYGY_DRAW, 3, false, 0},
        {SYZYGY_BLESSED_LOSS, 4, true, 0},
        {SYZYGY_BLESSED_LOSS, 4, false, 4 - VALUE_TB_WIN},
        {SYZYGY_LOSS, 4, true, 4 - VALUE_TB_WIN},
        {SYZYGY_LOSS, 4, false, 4 - VALUE_TB_WIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syzygy_value(c.wdl, c.ply, c.rule50), c.value) << c.wdl << " " << c.rule50;
    // Above any evaluation the reports print as centipawns, below every mate.
    EXPECT_GT(syzygy_value(SYZYGY_WIN, MAX_PLY, true), 25000);
    EXPECT_LT(syzygy_value(SYZYGY_WIN, 0, true), VALUE_TB_MATE_FLOOR);
    EXPECT_LT(VALUE_TB_MATE_FLOOR, VALUE_MATE - MAX_PLY);
}

TEST(Syzygy, ProbeTest) {
    static Position pos{};
    PositionState stack[4] = {};
    pos.state_stack = stack;
    pos.state = stack;
    const int saved = syzygy_search_pieces;
    syzygy_search_pieces = 4;
    const int saved_depth = syzygy_probe_depth;
    syzygy_probe_depth = 2;
    pos.occupied = 0xfULL; // four pieces
    EXPECT_TRUE(syzygy_probe_due(pos, 2));
    EXPECT_FALSE(syzygy_probe_due(pos, 1)); // below the probe depth
    stack[0].reversible = 1;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // not right after a capture or pawn move
    stack[0].reversible = 0;
    stack[0].castling = CASTLE_WQ;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // a castling right
    stack[0].castling = 0;
    pos.occupied = 0x1fULL;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // five pieces
    syzygy_search_pieces = 0;
    pos.occupied = 0x7ULL;
    EXPECT_FALSE(syzygy_probe_due(pos, 2)); // no tables
    syzygy_search_pieces = saved;
    syzygy_probe_depth = saved_depth;
}

} // namespace
