// Low-depth search on small fixtures: bound clamps and the early fail-low,
// mates in one for both sides, stalemate, the null-move condition, the draw rules
// before the table probe, the in-check variant's mate and pruned-evasion rules,
// the position left intact, a stop set deep in the tree and long checking lines
// against the end of the stacks.
#include <gtest/gtest.h>

#include <string>

#include "board/make_move.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "search/common.h"
#include "search/lowdepth.h"
#include "search/qsearch.h"
#include "search/tt.h"
#include "node_fixture.h"

namespace {

// The low-depth function for the side to move (in check or not).
int low(Position& pos, int beta, int depth) {
    const bool check = pos.side == WHITE ? in_check<WHITE>(pos) : in_check<BLACK>(pos);
    if (pos.side == WHITE)
        return check ? search_low_check_white(pos, beta, depth) : search_low_white(pos, beta, depth);
    return check ? search_low_check_black(pos, beta, depth) : search_low_black(pos, beta, depth);
}

using LowDepthTest = NodeTest;

const char* const FIXTURES[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/ppp2ppp/2n2n2/3pp3/1bPP4/2N1PN2/PP1B1PPP/R2QKB1R b KQ - 0 6",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "4k3/8/8/8/8/8/PP3N2/K3r3 w - - 0 1", // White in check, the only evasion loses a knight
    "1r4k1/5ppp/8/2q5/8/2Q5/5PPP/1R4K1 b - - 0 1",
};

// Long checking lines: queens and rooks on an open board (material phase 18 and
// more, where an in-check node does not reduce the depth of a checking reply).
const char* const CHECKING_FENS[] = {
    "r1q3k1/8/8/8/8/8/8/R1Q3K1 w - - 0 1",
    "q3r1k1/8/8/8/8/8/8/Q3R1K1 b - - 0 1",
    "1q2r1k1/8/8/8/8/8/8/1Q2R1K1 w - - 0 1",
};

} // namespace

TEST_F(LowDepthTest, BoundsOutsideTheScoreRangeAnswerAtOnce) {
    SearchPosition pos(FIXTURES[0]);
    const uint64_t nodes = pos->nodes;
    EXPECT_EQ(search_low_white(*pos, 30000, 4), 29999);
    EXPECT_EQ(search_low_white(*pos, -30000, 4), -29999);
    EXPECT_EQ(search_low_check_white(*pos, 30000, 4), 29999);
    EXPECT_EQ(search_low_check_white(*pos, -31000, 4), -29999);
    EXPECT_EQ(pos->nodes, nodes);
}

TEST_F(LowDepthTest, HopelessNodeFailsLowBeforeTheDrawTests) {
    SearchPosition pos(FIXTURES[2]);
    const int e = pos.eval();
    pos->state->reversible = 10;
    pos->key_history_count = 4;
    pos->key_history[0] = pos->state->key; // a repetition four plies back
    pos->key_history[4] = pos->state->key;
    EXPECT_EQ(search_low_white(*pos, e + 1200, 4), e + 1199);
    EXPECT_EQ(search_low_white(*pos, e + 1000, 4), 0);
}

TEST_F(LowDepthTest, DrawRulesComeBeforeTheTableProbe) {
    SearchPosition pos(FIXTURES[2]);
    const uint64_t key = pos->state->key;
    const Move stored = make_move_code(E2, E4);
    hash_store_lower(key, stored, 7, 700);
    struct Case {
        int reversible;
        bool repeated;
        int expected;
    };
    const Case cases[] = {{0, false, 700}, {100, false, 0}, {99, false, 700},
                          {4, true, 0},    {3, true, 700},  {8, false, 700}};
    for (const Case& c : cases) {
        pos->state->reversible = uint8_t(c.reversible);
        pos->key_history_count = 8;
        for (int i = 0; i < 8; i++) pos->key_history[i] = 5000 + i;
        pos->key_history[8] = key;
        if (c.repeated) pos->key_history[4] = key;
        best_move_slot(*pos) = 77;
        EXPECT_EQ(search_low_white(*pos, 100, 4), c.expected) << c.reversible;
        // A lower-bound answer hands its move to internal iterative deepening.
        EXPECT_EQ(best_move_slot(*pos), c.expected ? stored : 0) << c.reversible;
    }
}

TEST_F(LowDepthTest, MateInOneForBothSides) {
    struct Case {
        const char* fen;
        const char* mate;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8"},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1"},
        {"7k/8/6K1/8/8/8/8/1R6 w - - 0 1", "b1b8"},
        {"1r6/8/8/8/8/6k1/8/7K b - - 0 1", "b8b1"},
    };
    for (const Case& c : cases) {
        for (int depth = 2; depth <= 7; depth++) {
            SearchPosition pos(c.fen);
            const Snapshot before(*pos);
            hash_clear();
            const int e = pos.eval();
            for (int beta : {e + 200, e + 1000, 1}) {
                if (beta > e + 1125) continue;
                EXPECT_EQ(low(*pos, beta, depth), 29999) << c.fen << " depth " << depth << " beta " << beta;
                expect_intact(before, *pos);
            }
            const HashEntry* h = find_entry(*pos, HASH_LOWER);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->move, move_of(c.mate)) << c.fen;
            EXPECT_EQ(h->value_lower, 29999);
        }
    }
}

TEST_F(LowDepthTest, StalemateScoresZeroWithTheFullMoveSequence) {
    for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "8/8/8/8/8/6k1/5q2/7K w - - 0 1"}) {
        for (int depth = 2; depth <= 7; depth++) {
            SearchPosition pos(fen);
            const int e = pos.eval();
            hash_clear();
            EXPECT_EQ(low(*pos, e, depth), 0) << fen << " depth " << depth;
            hash_clear();
            EXPECT_EQ(low(*pos, e - 10, depth), 0) << fen << " depth " << depth;
        }
    }
    // With only captures and checks to try, no move means a fail low, not a draw.
    SearchPosition pos("4k3/8/8/8/8/8/P7/K7 w - - 0 1");
    const int e = pos.eval();
    const uint64_t nodes = pos->nodes;
    EXPECT_EQ(search_low_white(*pos, e + 100, 2), e);
    EXPECT_EQ(pos->nodes, nodes);
    const HashEntry* h = find_entry(*pos, HASH_UPPER);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value_upper, e);
    EXPECT_EQ(h->depth_upper, 2);
}

TEST_F(LowDepthTest, NullMoveOnlyForASideWithPieces) {
    // After a null-move cut-off the move slot above the node holds the null
    // move's 0; after real moves it holds the last move tried.
    struct Case {
        const char* fen;
        bool null_move;
    };
    const Case cases[] = {
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", false},   // king and pawns
        {"4k3/pppp4/8/8/8/8/PPPP4/3NK3 w - - 0 1", false},  // one minor, at most 4 pawns each
        {"4k3/pppp4/8/8/8/8/PPPP4/3RK3 w - - 0 1", true},   // a rook
        {"4k3/ppppp3/8/8/8/8/PPPPP3/3NK3 w - - 0 1", true}, // one minor but 5 pawns each
        {"3rk3/4pppp/8/8/8/8/4PPPP/4K3 b - - 0 1", true},   // Black's twin
        {"4k3/4pppp/8/8/8/8/4PPPP/4K3 b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SearchPosition pos(c.fen);
        const int e = pos.eval();
        hash_clear();
        const int v = low(*pos, e - 10, 4);
        EXPECT_EQ(best_move_slot(*pos) == 0, c.null_move) << c.fen;
        if (c.null_move) {
            EXPECT_GE(v, e - 10) << c.fen;
            const HashEntry* h = find_entry(*pos, HASH_LOWER);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->move, 0);
        }
    }
}

TEST_F(LowDepthTest, InCheckMateAndPrunedEvasions) {
    // No legal evasion: mated at ply 0, stored as an upper bound of depth max(depth, 1).
    for (int depth : {0, 1, 5}) {
        SearchPosition pos("4k3/8/8/8/8/8/PP6/K3r3 w - - 0 1");
        hash_clear();
        EXPECT_EQ(search_low_check_white(*pos, 0, depth), -30000);
        const HashEntry* h = find_entry(*pos, HASH_UPPER);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->value_upper, -30000);
        EXPECT_EQ(h->depth_upper, depth > 1 ? depth : 1);
    }
    // Black's twin, one ply deeper: the mate score counts the ply.
    {
        SearchPosition pos("k3R3/pp6/8/8/8/8/8/4K3 b - - 0 1");
        pos->ply = 3;
        EXPECT_EQ(search_low_check_black(*pos, 0, 3), 3 - 30000);
    }
    // The only evasion loses the knight by exchange: pruned, so beta - 1 is
    // returned instead of a mate score; at beta <= -25000 it is searched.
    SearchPosition pos(FIXTURES[6]);
    for (int beta : {0, -300, 200}) {
        hash_clear();
        const uint64_t nodes = pos->nodes;
        EXPECT_EQ(search_low_check_white(*pos, beta, 3), beta - 1);
        EXPECT_EQ(pos->nodes, nodes);
    }
    hash_clear();
    const uint64_t nodes = pos->nodes;
    search_low_check_white(*pos, -25100, 3);
    EXPECT_GT(pos->nodes, nodes);
}

TEST_F(LowDepthTest, PositionIsIntactAfterEverySearch) {
    for (const char* fen : FIXTURES) {
        SearchPosition pos(fen);
        const Snapshot before(*pos);
        const int e = pos.eval();
        for (int depth = 2; depth <= 7; depth++) {
            for (int delta : {-300, -60, -1, 0, 1, 40, 120, 500, 1100}) {
                hash_clear();
                low(*pos, e + delta, depth);
                expect_intact(before, *pos);
                low(*pos, e + delta, depth); // again, with the table filled
                expect_intact(before, *pos);
            }
        }
    }
}

// Runs `search` with the stop flag raised from inside the search itself: the
// poll that make calls on the main thread's White moves is pointed at a routine
// that sets the flag, and the poll counter is set so that the `trigger`-th White
// move calls it. Deterministic, whatever the machine's load. Returns whether the
// stop was raised before the search finished; the caller checks the result.
inline void raise_stop(Position& pos, int) { pos.stop = 1; }

template <class F> bool run_with_stop(Position& pos, uint64_t trigger, F search, int& result) {
    const uint64_t thread = pos.thread_index;
    pos.thread_index = 0;
    void (*hook)(Position&, int) = make_poll_hook;
    poll_counter = POLL_INTERVAL - trigger;
    make_poll_hook = raise_stop;
    result = search();
    make_poll_hook = hook;
    pos.thread_index = thread;
    const bool stopped = pos.stop;
    pos.stop = 0;
    return stopped;
}

TEST_F(LowDepthTest, StopSetDeepInTheTreeReturnsZero) {
    // Every level must return 0 through its normal unmakes and store nothing for
    // the root.
    struct Case {
        const char* fen;
        int delta; // beta - eval
    };
    const Case cases[] = {{FIXTURES[0], -20}, {FIXTURES[3], 60}, {FIXTURES[3], 20}};
    for (const Case& c : cases) {
        SearchPosition pos(c.fen);
        const Snapshot before(*pos);
        const int beta = pos.eval() + c.delta;
        hash_clear();
        const uint64_t start = pos->nodes;
        const int full_value = low(*pos, beta, 7);
        const uint64_t full = pos->nodes - start;
        ASSERT_GT(full, 100u) << "the fixture must search enough nodes";
        ASSERT_NE(full_value, 0);

        int stops = 0;
        for (int attempt = 0; attempt < 40 && stops < 3; attempt++) {
            hash_clear();
            const uint64_t from = pos->nodes;
            int v = 0;
            if (run_with_stop(
                    *pos, 10, [&] { return low(*pos, beta, 7); }, v)) {
                stops++;
                EXPECT_EQ(v, 0) << c.fen;
                EXPECT_LT(pos->nodes - from, full) << c.fen;
                EXPECT_EQ(find_entry(*pos, 0xff), nullptr) << "nothing stored at the root";
            }
            expect_intact(before, *pos);
        }
        EXPECT_GT(stops, 0) << "the watcher never caught the search: " << c.fen;

        // The PV quiescence search, the longest of the quiescence variants.
        for (int attempt = 0; attempt < 40; attempt++) {
            hash_clear();
            int v = 0;
            const bool stopped = run_with_stop(
                *pos, 5,
                [&] {
                    return pos->side == WHITE ? qsearch_pv_white(*pos, beta - 50, beta + 50, 1)
                                              : qsearch_pv_black(*pos, beta - 50, beta + 50, 1);
                },
                v);
            expect_intact(before, *pos);
            if (stopped) {
                EXPECT_EQ(v, 0) << c.fen;
                EXPECT_EQ(find_entry(*pos, 0xff), nullptr);
                break;
            }
        }
    }
}

TEST_F(LowDepthTest, LongCheckingLinesStayWithinTheStacks) {
    for (const char* fen : CHECKING_FENS) {
        for (int start_ply : {0, MAX_PLY - 30, MAX_PLY - 2, MAX_PLY}) {
            SearchPosition pos(fen);
            pos->ply = uint8_t(start_ply);
            const Snapshot before(*pos);
            const int e = pos.eval();
            for (int depth : {2, 5, 7}) {
                hash_clear();
                low(*pos, e, depth);
                expect_intact(before, *pos);
                hash_clear();
                low(*pos, e + 300, depth);
                expect_intact(before, *pos);
            }
            if (start_ply == MAX_PLY) { EXPECT_EQ(low(*pos, e - 10, 7), e); }
        }
        // The root three records below the end of the state stack, and the key
        // history three slots below its end.
        {
            SearchPosition pos(fen);
            PositionState* last = &pos.stack[STATE_STACK_SIZE - 3];
            *last = *pos->state;
            pos->state = last;
            const Snapshot before(*pos);
            hash_clear();
            low(*pos, pos.eval(), 7);
            expect_intact(before, *pos);
        }
        {
            SearchPosition pos(fen);
            pos->key_history_count = KEY_HISTORY_SIZE - 3;
            pos->key_history[pos->key_history_count] = pos->state->key;
            const Snapshot before(*pos);
            hash_clear();
            low(*pos, pos.eval(), 7);
            expect_intact(before, *pos);
        }
    }
}

TEST_F(LowDepthTest, TableAnswersIgnoreNodeMarksAndEmptyBounds) {
    // Bounds marked by cut or all nodes answer the low-depth search like any other.
    SearchPosition pos(FIXTURES[2]);
    const uint64_t key = pos->state->key;
    hash_store_lower_all(*pos, make_move_code(G1, F3), 7, 700);
    EXPECT_EQ(search_low_white(*pos, 100, 6), 700);
    EXPECT_EQ(best_move_slot(*pos), make_move_code(G1, F3));
    hash_clear();
    hash_store_upper_cut(*pos, 7, -700);
    EXPECT_EQ(search_low_white(*pos, -100, 6), -700);
    // Too shallow: no answer.
    hash_clear();
    hash_store_upper(key, 3, -700);
    EXPECT_NE(search_low_white(*pos, -100, 6), -700);

    // In check an absent bound (depth 0, value 0) never answers, even at depth 0:
    // the fresh upper-bound entry has value_lower 0 >= beta = -10 but depth_lower 0.
    SearchPosition checked(FIXTURES[6]);
    hash_clear();
    hash_store_upper(checked->state->key, 3, -50);
    EXPECT_EQ(search_low_check_white(*checked, -10, 0), -50);
    EXPECT_EQ(qsearch_check_white(*checked, -10, 0), -50);
}
