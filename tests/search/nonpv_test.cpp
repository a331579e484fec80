// Cut-node, all-node and PV searches on small fixtures: mates found from both
// sides, stalemate, the null-move rule for a side without pieces, the draw rules,
// the position given back intact, a stop deep in the tree and the ply bound.
#include "search_fixture.h"

using namespace search_test;

namespace {

// Mate in one (back-rank rook) and mate in two (two-rook ladder), each from both
// sides. `value` is the root score: mate at ply p scores 30000 - p.
struct MateCase {
    const char* fen;
    int value;
};
const MateCase MATES[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 29999},
    {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 29999},
    {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 29997},
    {"1r4k1/r7/8/8/8/8/8/7K b - - 0 1", 29997},
};

int cut(Position& pos, int beta, int depth) {
    return pos.side == WHITE ? search_cut_white(pos, beta, depth) : search_cut_black(pos, beta, depth);
}
int all(Position& pos, int beta, int depth) {
    return pos.side == WHITE ? search_all_white(pos, beta, depth) : search_all_black(pos, beta, depth);
}
int pv(Position& pos, int alpha, int beta, int depth) {
    return pos.side == WHITE ? search_pv_white(pos, alpha, beta, depth, false)
                             : search_pv_black(pos, alpha, beta, depth, false);
}

// The table entry of the current position with a lower bound of this depth.
const HashEntry* lower_entry(const Position& pos, int depth) {
    const HashEntry* e = hash_bucket(pos.state->key);
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++)
        if (e->lock == hash_lock(pos.state->key) && e->depth_lower == depth) return e;
    return nullptr;
}

} // namespace

TEST(NonPvSearch, FindsMatesFromBothSides) {
    for (const MateCase& c : MATES) {
        SCOPED_TRACE(c.fen);
        Position& pos = fen_root(c.fen);
        EXPECT_EQ(pv(pos, -VALUE_MATE, VALUE_MATE, 8), c.value);
        // The zero-window searches agree: the mate value is reached, one more is not.
        fen_root(c.fen);
        // (Far below a mate bound, nodes under depth 20 try only captures and
        // checks, so the quiet first move of the mate in two needs depth 20.)
        fen_root(c.fen);
        EXPECT_GE(cut(pos, c.value, 20), c.value);
        fen_root(c.fen);
        EXPECT_LT(cut(pos, c.value + 1, 20), c.value + 1);
        fen_root(c.fen);
        EXPECT_GE(all(pos, c.value, 20), c.value);
    }
}

TEST(NonPvSearch, StalemateScoresZero) {
    // Black to move, not in check, no legal move.
    const char* fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (int beta : {1, 200, -200}) {
        SCOPED_TRACE(beta);
        Position& pos = fen_root(fen);
        // Depth 20: the full move sequence (no captures-only shortcut) is used.
        EXPECT_EQ(cut(pos, beta, 20), 0);
        fen_root(fen);
        EXPECT_EQ(all(pos, beta, 20), 0);
        fen_root(fen);
        EXPECT_EQ(pv(pos, beta - 100, beta + 100, 12), 0);
    }
}

TEST(NonPvSearch, MatedSideInCheckScoresMate) {
    // Fool's mate: White is mated at the root (ply 0).
    Position& pos = fen_root("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_EQ(search_cut_check_white(pos, 0, 8), -VALUE_MATE);
    EXPECT_EQ(search_all_check_white(pos, 0, 8), -VALUE_MATE);
    EXPECT_EQ(search_pv_white(pos, -100, 100, 8, true), -VALUE_MATE);
}

TEST(NonPvSearch, NullMoveOnlyForASideWithPieces) {
    // A null move that fails high stores a lower bound without a move (the table
    // is fresh, so there is no hash move); a real refutation stores its move.
    // Beta far below the static score makes the null move fail high if tried.
    struct Case {
        const char* fen;
        bool null_allowed;
    };
    const Case cases[] = {
        {"4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1", false},    // king and pawns
        {"4k3/pp6/8/8/8/8/PPP5/4K3 b - - 0 1", false},    // the same for Black
        {"4k3/pp6/8/8/8/8/PPP5/2N1K3 w - - 0 1", false},  // one minor, at most 4 pawns a side
        {"4k3/pp6/8/8/8/8/PPPPP3/2N1K3 w - - 0 1", true}, // one minor and 5 pawns
        {"4k3/pp6/8/8/8/8/PPP5/R3K3 w - - 0 1", true},    // a rook
        {"r3k3/pp6/8/8/8/8/PPP5/4K3 b - - 0 1", true},    // a rook for Black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = fen_root(c.fen);
        const int beta = pos.state->eval - 400;
        EXPECT_GE(cut(pos, beta, 8), beta);
        const HashEntry* e = lower_entry(pos, 8);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move == 0, c.null_allowed);
    }
}

TEST(NonPvSearch, DrawRules) {
    // Fifty-move rule: a huge material edge still scores 0.
    for (int beta : {1, 500, -500}) {
        Position& pos = fen_root("4k3/8/8/8/8/8/8/QQ2K3 w - - 100 80");
        EXPECT_EQ(cut(pos, beta, 8), 0);
        fen_root("4k3/8/8/8/8/8/8/QQ2K3 w - - 100 80");
        EXPECT_EQ(pv(pos, beta - 1, beta + 1, 8), 0);
    }
    // Repetition: the root repeats the position four plies back. In analysis a
    // single earlier occurrence does not count (a cut node failing low returns
    // exactly beta - 1), two do.
    const std::string once = "startpos moves g1f3 g8f6 f3g1 f6g8";
    const std::string twice = once + " g1f3 g8f6 f3g1 f6g8";
    Position& pos = search_root(once);
    EXPECT_EQ(cut(pos, 1000, 8), 0);
    search_root(once, true);
    EXPECT_EQ(cut(pos, 1000, 8), 999);
    search_root(twice, true);
    EXPECT_EQ(cut(pos, 1000, 8), 0);
    // Without the fifty-move count the queens win.
    fen_root("4k3/8/8/8/8/8/8/QQ2K3 w - - 0 80");
    EXPECT_GT(cut(pos, 1000, 8), 999);
}

TEST(NonPvSearch, PositionComesBackIntact) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "5rk1/pp4pp/2p5/2b1P3/4Pq2/1PNp4/P2Q1PPP/R4RK1 b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    const int depth = SEARCH_TEST_SANITIZED ? 12 : 16;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position& pos = fen_root(fen);
        const Snapshot before(pos);
        const int e = pos.state->eval;
        for (int beta : {e - 50, e, e + 50}) {
            cut(pos, beta, depth);
            EXPECT_TRUE(before.same_as(pos)) << "cut " << beta;
            all(pos, beta, depth);
            EXPECT_TRUE(before.same_as(pos)) << "all " << beta;
        }
        pv(pos, -VALUE_MATE, VALUE_MATE, depth);
        EXPECT_TRUE(before.same_as(pos)) << "pv";
    }
    // In check: the check variants.
    Position& in_check = fen_root("rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3");
    const Snapshot checked(in_check);
    search_cut_check_black(in_check, 0, depth);
    EXPECT_TRUE(checked.same_as(in_check));
    search_all_check_black(in_check, 0, depth);
    EXPECT_TRUE(checked.same_as(in_check));
    search_pv_black(in_check, -100, 100, depth, true);
    EXPECT_TRUE(checked.same_as(in_check));
}

TEST(NonPvSearch, StopDeepInTheTreeReturnsZero) {
    // The poll (from make, every 4096 White moves) finds the time limit passed
    // and stops the search; every level returns 0 and the root is intact.
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "5rk1/pp4pp/2p5/2b1P3/4Pq2/1PNp4/P2Q1PPP/R4RK1 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        Position& pos = fen_root(fen);
        const Snapshot before(pos);
        go_command(pos, "go movetime 30");
        search_start_us = tick_count_ms() * 1000;
        searching = true;
        const int v = pos.side == WHITE ? search_pv_white(pos, -VALUE_MATE, VALUE_MATE, 60, false)
                                        : search_pv_black(pos, -VALUE_MATE, VALUE_MATE, 60, false);
        searching = false;
        EXPECT_TRUE(pos.stop);
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(before.same_as(pos));
        pos.stop = 0;
        stop_requested = false;
    }
}

TEST(NonPvSearch, LongForcingLinesStayWithinTheStacks) {
    // Queens on an open board give long checking sequences, and a king-and-pawn
    // ending lets iterations run very deep: the ply stays bounded either way.
    const char* fens[] = {
        "6k1/8/8/3q4/8/8/8/Q3K3 w - - 0 1",
        "8/8/1k6/8/2PK4/8/8/8 w - - 0 1",
        "7k/6p1/8/8/8/8/q5PP/3Q2K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position& pos = fen_root(fen);
        const Snapshot before(pos);
        go_command(pos, SEARCH_TEST_SANITIZED ? "go movetime 400" : "go movetime 250");
        search_start_us = tick_count_ms() * 1000;
        searching = true;
        for (int depth = 2; depth <= 250 && !pos.stop; depth += 2)
            pos.side == WHITE ? search_pv_white(pos, -VALUE_MATE, VALUE_MATE, depth, false)
                              : search_pv_black(pos, -VALUE_MATE, VALUE_MATE, depth, false);
        searching = false;
        EXPECT_EQ(pos.ply, 0);
        EXPECT_TRUE(before.same_as(pos));
        pos.stop = 0;
        stop_requested = false;
    }
}

TEST(NonPvSearch, NodesWithoutMovesAnswerAtOnceAtAnyDepth) {
    // A mated or stalemated PV node must not spend its time in internal
    // iterative deepening of itself (which makes no move, so it neither counts
    // nodes nor polls): even at depth 200 the answer is immediate.
    struct Case {
        const char* fen;
        bool checked;
        int value;
    };
    const Case cases[] = {
        {"5Q1k/8/6K1/8/8/8/8/8 b - - 0 1", true, -VALUE_MATE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = fen_root(c.fen);
        const int64_t start = tick_count_ms();
        EXPECT_EQ(search_pv_black(pos, -VALUE_MATE, VALUE_MATE, 200, c.checked), c.value);
        EXPECT_LT(tick_count_ms() - start, 200);
    }
}

TEST(NonPvSearch, DepthBeyondTheTablesRangeIsClamped) {
    // Depths are stored in 8 bits: a request deeper than the search works with is
    // searched (and stored) at the deepest depth, never wrapped around.
    Position& pos = fen_root("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1");
    EXPECT_EQ(search_cut_white(pos, 29999, 400), 29999);
    const HashEntry* e = hash_bucket(pos.state->key);
    int deepest = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++)
        if (e->lock == hash_lock(pos.state->key)) deepest = std::max<int>(deepest, e->depth_lower);
    EXPECT_EQ(deepest, 250);
}
