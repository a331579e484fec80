// Quiescence search on small fixtures: bound clamps, stand pat, futile targets,
// the draw rules before the table probe, mate and the pruned-evasion rule in
// check, table answers in the zero-window and PV variants, the position left
// intact, stopping and the depth limit.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "search/common.h"
#include "search/qsearch.h"
#include "search/tt.h"
#include "node_fixture.h"

namespace {

// Calls the quiescence function for the side to move (in check or not).
int qs(Position& pos, int beta, int depth = 0) {
    const bool check = pos.side == WHITE ? in_check<WHITE>(pos) : in_check<BLACK>(pos);
    if (pos.side == WHITE)
        return check ? qsearch_check_white(pos, beta, depth) : qsearch_white(pos, beta, depth);
    return check ? qsearch_check_black(pos, beta, depth) : qsearch_black(pos, beta, depth);
}
int qs_pv(Position& pos, int alpha, int beta, int depth = 1) {
    const bool check = pos.side == WHITE ? in_check<WHITE>(pos) : in_check<BLACK>(pos);
    if (pos.side == WHITE)
        return check ? qsearch_pv_check_white(pos, alpha, beta, depth)
                     : qsearch_pv_white(pos, alpha, beta, depth);
    return check ? qsearch_pv_check_black(pos, alpha, beta, depth)
                 : qsearch_pv_black(pos, alpha, beta, depth);
}

using QsearchTest = NodeTest;

const char* const TACTICAL_FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bq1rk1/ppp2ppp/2n2n2/3pp3/1bPP4/2N1PN2/PP1B1PPP/R2QKB1R b KQ - 0 6",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", // White checkmated
    "4k3/8/8/8/8/8/PP3N2/K3r3 w - - 0 1",                            // White in check
};

} // namespace

TEST_F(QsearchTest, BoundsOutsideTheScoreRangeAnswerAtOnce) {
    SearchPosition pos(TACTICAL_FENS[0]);
    const uint64_t nodes = pos->nodes;
    EXPECT_EQ(qsearch_white(*pos, -30000, 0), -29999);
    EXPECT_EQ(qsearch_white(*pos, 30000, 0), 29999);
    EXPECT_EQ(qsearch_check_white(*pos, 31000, 0), 29999);
    EXPECT_EQ(qsearch_pv_white(*pos, -40000, -30001, 1), -30000);
    EXPECT_EQ(qsearch_pv_white(*pos, 30001, 40000, 1), 30000);
    EXPECT_EQ(pos->nodes, nodes);
}

TEST_F(QsearchTest, StandPatAtOrAboveTheBound) {
    for (const char* fen : {TACTICAL_FENS[0], TACTICAL_FENS[1], TACTICAL_FENS[4]}) {
        SearchPosition pos(fen);
        const uint64_t nodes = pos->nodes;
        const int e = pos.eval();
        EXPECT_EQ(qs(*pos, e), e + 5) << fen;
        EXPECT_EQ(qs(*pos, e + 5), e + 5) << fen;
        EXPECT_EQ(qs_pv(*pos, e - 50, e + 5), e + 5) << fen;
        EXPECT_EQ(pos->nodes, nodes) << "stand pat makes no move";
    }
}

TEST_F(QsearchTest, FutileTargetsAreNotEvenGenerated) {
    // The only captures are of pawns; with the bound more than 160 above the
    // stand-pat value they are dropped, and an attacked pawn lifts the starting
    // value to eval + 165.
    struct Case {
        const char* fen;
        bool pawn_attacked;
    };
    const Case cases[] = {
        {"7k/7p/8/3p4/4P3/8/P7/2K5 w - - 0 1", true},
        {"7k/7p/2p5/8/4P3/8/P7/2K5 w - - 0 1", false},
        {"2k5/p7/8/4p3/3P4/8/7P/7K b - - 0 1", true},
        {"2k5/p7/8/4p3/8/3P4/7P/7K b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SearchPosition pos(c.fen);
        const int e = pos.eval();
        const uint64_t nodes = pos->nodes;
        EXPECT_EQ(qs(*pos, e + 400), c.pawn_attacked ? e + 165 : e + 5) << c.fen;
        EXPECT_EQ(pos->nodes, nodes) << c.fen;
        const HashEntry* h = find_entry(*pos, HASH_UPPER);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->depth_upper, 1);
        EXPECT_EQ(h->value_upper, c.pawn_attacked ? e + 165 : e + 5);
        if (c.pawn_attacked) {
            // Close to the bound the pawn capture is searched.
            hash_clear();
            qs(*pos, e + 100);
            EXPECT_GT(pos->nodes, nodes) << c.fen;
        }
    }
}

TEST_F(QsearchTest, WinningCaptureFailsHighAndIsStored) {
    // White to move wins the undefended queen on d5 (and Black's mirror).
    for (const char* fen : {"3k4/8/8/3q4/8/8/3R4/3K4 w - - 0 1", "3k4/3r4/8/8/3Q4/8/8/3K4 b - - 0 1"}) {
        SearchPosition pos(fen);
        const Snapshot before(*pos);
        const int e = pos.eval();
        const int v = qs(*pos, e + 600);
        EXPECT_GE(v, e + 600) << fen;
        const HashEntry* h = find_entry(*pos, HASH_LOWER);
        ASSERT_NE(h, nullptr) << fen;
        EXPECT_EQ(h->depth_lower, 1);
        EXPECT_EQ(h->value_lower, v);
        EXPECT_EQ(h->move, pos->side == WHITE ? move_of("d2d5") : move_of("d7d4"));
        expect_intact(before, *pos);
    }
}

TEST_F(QsearchTest, DrawRulesComeBeforeTheTableProbe) {
    SearchPosition pos("3k4/8/8/3q4/8/8/3R4/3K4 w - - 0 1");
    const uint64_t key = pos->state->key;
    hash_store_lower(key, 0, 1, 700);
    EXPECT_EQ(qs(*pos, 100), 700); // the table answers

    struct Case {
        int reversible;
        bool repeated; // the same key four plies back
        int expected;
    };
    const Case cases[] = {{100, false, 0}, {120, false, 0}, {99, false, 700},
                          {4, true, 0},    {3, true, 700},  {6, false, 700}};
    for (const Case& c : cases) {
        pos->state->reversible = uint8_t(c.reversible);
        pos->key_history_count = 6;
        for (int i = 0; i <= 6; i++) pos->key_history[i] = 1000 + i;
        pos->key_history[6] = key;
        if (c.repeated) pos->key_history[2] = key;
        EXPECT_EQ(qs(*pos, 100), c.expected) << c.reversible;
        EXPECT_EQ(qs_pv(*pos, 50, 100), c.expected) << c.reversible;
    }
}

TEST_F(QsearchTest, CheckmateAndThePrunedEvasionRule) {
    // Checkmated: with the bound within reach the result is the mate score,
    // stored as an upper bound of depth 1.
    {
        SearchPosition pos(TACTICAL_FENS[6]);
        const int e = pos.eval();
        EXPECT_EQ(qs(*pos, e + 10), -30000);
        const HashEntry* h = find_entry(*pos, HASH_UPPER);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->value_upper, -30000);
        EXPECT_EQ(h->depth_upper, 1);
        hash_clear();
        EXPECT_EQ(qs_pv(*pos, e + 10, e + 100), -30000);
        // Far below the bound only capturing evasions are looked at: no mate claim.
        hash_clear();
        EXPECT_EQ(qs(*pos, e + 50), e + 10);
        hash_clear();
        EXPECT_EQ(qs(*pos, e + 1000), e + 210);
    }
    // The only evasion, Nd1, loses the knight: it is pruned and the result is
    // beta - 1, not a mate score. With beta at or below -25000 nothing is pruned.
    {
        SearchPosition pos(TACTICAL_FENS[7]);
        const int e = pos.eval();
        const int beta = e + 10;
        ASSERT_GT(beta, -25000);
        const uint64_t nodes = pos->nodes;
        EXPECT_EQ(qs(*pos, beta), beta - 1);
        EXPECT_EQ(pos->nodes, nodes);
        hash_clear();
        const int v = qs(*pos, -25500);
        EXPECT_GT(pos->nodes, nodes);
        // Nd1 is searched; so far below the bound Black's reply drops the
        // capture of the knight as futile, so no mate is seen.
        EXPECT_GT(v, -25000);
        // The PV variant never prunes an evasion.
        hash_clear();
        const uint64_t n2 = pos->nodes;
        qs_pv(*pos, e - 10, e + 10);
        EXPECT_GT(pos->nodes, n2);
    }
}

TEST_F(QsearchTest, PvVariantReturnsAnyExactEntry) {
    SearchPosition pos(TACTICAL_FENS[2]);
    const uint64_t key = pos->state->key;
    // Plain bounds of value 77 inside the window (0, 200) do not answer a PV node.
    hash_store_lower(key, 0, 1, 77);
    hash_store_upper(key, 1, 77);
    hash_generation = 2;
    const uint64_t nodes = pos->nodes;
    const int e = pos.eval();
    if (e + 5 < 200) {
        qs_pv(*pos, 0, 200);
        EXPECT_GT(pos->nodes, nodes);
    }
    // An exact entry answers whatever its depth and the window.
    hash_clear();
    hash_store_exact(*pos, 0, 1, 77);
    const uint64_t n2 = pos->nodes;
    EXPECT_EQ(qs_pv(*pos, 0, 200), 77);
    EXPECT_EQ(qs_pv(*pos, -500, -400), 77);
    EXPECT_EQ(pos->nodes, n2);
}

TEST_F(QsearchTest, PvVariantStoresTheExactResultOfARaisingMove) {
    SearchPosition pos("3k4/8/8/3q4/8/8/3R4/3K4 w - - 0 1");
    const int e = pos.eval();
    const int v = qs_pv(*pos, e, e + 2000);
    EXPECT_GT(v, e + 500);
    EXPECT_LT(v, e + 2000);
    const HashEntry* h = find_entry(*pos, HASH_EXACT);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->move, move_of("d2d5"));
    EXPECT_EQ(h->value_lower, v);
    EXPECT_EQ(pv_hash_move(pos->state->key), move_of("d2d5"));
}

TEST_F(QsearchTest, PositionIsIntactAfterEverySearch) {
    for (const char* fen : TACTICAL_FENS) {
        SearchPosition pos(fen);
        const Snapshot before(*pos);
        const int e = pos.eval();
        for (int delta : {-400, -100, 0, 1, 30, 150, 600}) {
            hash_clear();
            qs(*pos, e + delta);
            expect_intact(before, *pos);
            qs(*pos, e + delta, -1);
            expect_intact(before, *pos);
            hash_clear();
            qs_pv(*pos, e + delta - 50, e + delta + 50);
            expect_intact(before, *pos);
            qs_pv(*pos, -30000, 30000, 0);
            expect_intact(before, *pos);
        }
    }
}

TEST_F(QsearchTest, StopFlagEndsTheSearchWithZero) {
    SearchPosition pos(TACTICAL_FENS[0]);
    pos->stop = 1;
    const uint64_t nodes = pos->nodes;
    EXPECT_EQ(qs(*pos, 30), 0);
    EXPECT_EQ(qs_pv(*pos, -30000, 30000), 0);
    EXPECT_EQ(pos->nodes, nodes);
    pos->stop = 0;
}

TEST_F(QsearchTest, DepthLimitStopsLongLines) {
    // Near the end of the ply range, the state stack or the key history the
    // search returns the static evaluation instead of making another move.
    for (const char* fen : {TACTICAL_FENS[0], TACTICAL_FENS[5], TACTICAL_FENS[7]}) {
        {
            SearchPosition pos(fen);
            pos->ply = MAX_PLY;
            const uint64_t nodes = pos->nodes;
            const int e = pos.eval();
            EXPECT_EQ(qs(*pos, e + 300), e) << fen;
            EXPECT_EQ(qs_pv(*pos, e - 300, e + 300), e) << fen;
            EXPECT_EQ(pos->nodes, nodes);
            pos->ply = MAX_PLY - 3;
            const Snapshot before(*pos);
            qs_pv(*pos, -30000, 30000);
            expect_intact(before, *pos);
        }
        {
            // The root placed just below the end of the state stack (an
            // address-sanitizer build catches any record written past it).
            SearchPosition pos(fen);
            PositionState* last = &pos.stack[STATE_STACK_SIZE - 3];
            *last = *pos->state;
            last[-1] = PositionState{};
            pos->state = last;
            const Snapshot before(*pos);
            hash_clear();
            qs_pv(*pos, -30000, 30000);
            qs(*pos, pos.eval() + 1);
            expect_intact(before, *pos);
        }
        {
            SearchPosition pos(fen);
            pos->key_history_count = KEY_HISTORY_SIZE - 3;
            pos->key_history[pos->key_history_count] = pos->state->key;
            const Snapshot before(*pos);
            hash_clear();
            qs_pv(*pos, -30000, 30000);
            qs(*pos, pos.eval() + 1);
            expect_intact(before, *pos);
        }
    }
}
