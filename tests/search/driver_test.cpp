// The iterative-deepening driver through whole "go" commands: mates and
// stalemates at the root, the easy-move flag, the depth limit, the position and
// its game records given back, reproducible results after "ucinewgame", and the
// root search's list order.
#include "search_fixture.h"

#include <algorithm>
#include <vector>

using namespace search_test;

TEST(Driver, MatesFromBothSides) {
    struct Case {
        const char* fen;
        int score;
        std::vector<Move> best;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 29999, {make_move_code(D1, D8)}},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 29999, {make_move_code(D8, D1)}},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 29997, {make_move_code(A2, A7), make_move_code(B1, B7)}},
        {"1r4k1/r7/8/8/8/8/8/7K b - - 0 1", 29997, {make_move_code(A7, A2), make_move_code(B8, B2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        go(std::string("fen ") + c.fen, "go depth 4");
        EXPECT_EQ(root_score, c.score);
        EXPECT_NE(std::find(c.best.begin(), c.best.end(), root_best_move), c.best.end()) << root_best_move;
    }
}

TEST(Driver, MatedAndStalematedRoots) {
    go("fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "go depth 6");
    EXPECT_EQ(root_best_move, 0);
    EXPECT_EQ(root_score, -VALUE_MATE);
    EXPECT_EQ(root_depth, 0);
    go("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 6");
    EXPECT_EQ(root_best_move, 0);
    EXPECT_EQ(root_score, 0);
}

TEST(Driver, SingleLegalMoveIsEasy) {
    // The flag is decided after the first iteration (depth 2 half-plies).
    go("fen 4k1r1/8/8/8/1p6/7p/1P5P/7K w - - 0 1", "go depth 1");
    EXPECT_EQ(root_best_move, make_move_code(B2, B3));
    EXPECT_TRUE(easy_move);
    go("startpos", "go depth 1");
    EXPECT_FALSE(easy_move);
}

TEST(Driver, StopsAtTheDepthLimitAndRestoresThePosition) {
    const std::string position = "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5";
    Position& pos = set_position(position);
    const int records = int(pos.state - pos.state_stack);
    const uint64_t key = pos.state->key;
    go_command(pos, "go depth 5");
    run_search(pos);
    EXPECT_EQ(root_depth, 10);
    EXPECT_EQ(previous_root_depth, 10);
    EXPECT_FALSE(searching);
    EXPECT_NE(root_best_move, 0);
    // The searched position is record 1 of the stack, ply 0, with its key.
    EXPECT_EQ(pos.state - pos.state_stack, 1);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.state->key, key);
    EXPECT_EQ(pos.key_history_count, uint64_t(records));
    EXPECT_EQ(pos.key_history[pos.key_history_count], key);
    // Root list: legal moves only, best first, ended by 0.
    EXPECT_EQ(root_moves[0] & MOVE_MASK, root_best_move);
    int n = 0;
    while (root_moves[n]) n++;
    EXPECT_GT(n, 20);
    EXPECT_LT(n, 60);
}

TEST(Driver, SameResultTwiceAfterNewGame) {
    const int depth_plies = SEARCH_TEST_SANITIZED ? 6 : 9;
    char line[32];
    std::snprintf(line, sizeof line, "go depth %d", depth_plies);
    for (const char* position :
         {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
        SCOPED_TRACE(position);
        go(position, line);
        const uint64_t nodes = root_position.nodes;
        const int score = root_score;
        const Move best = root_best_move;
        go(position, line);
        EXPECT_EQ(root_position.nodes, nodes);
        EXPECT_EQ(root_score, score);
        EXPECT_EQ(root_best_move, best);
    }
}

TEST(Driver, AnalysisIgnoresASingleGameRepetition) {
    // After Nf3 Nf6 Ng1 Ng8 the start position has occurred once before. A timed
    // search treats going back into it as a draw; "go depth" (analysis) does not,
    // but the game moves then carry no reversal information.
    Position& pos = set_position("startpos moves g1f3 g8f6 f3g1 f6g8");
    go_command(pos, "go depth 2");
    EXPECT_TRUE(no_time_limit);
    prepare_search_root(pos);
    EXPECT_EQ(pos.key_history[0], 0u); // the start position, occurred once: not counted
    EXPECT_NE(pos.key_history[pos.key_history_count], 0u);
    EXPECT_EQ(pos.state->move, 0);
}

TEST(Driver, InstantMoveFromAStoredExactResult) {
    // White wins the queen with Qxd5; every other move loses its own. A deep
    // exact result for the root, from a previous search that went to depth 20,
    // lets the next timed search play it at once; the search after that always
    // searches.
    const char* position = "fen 4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1";
    const Move capture = make_move_code(D2, D5);
    Position& pos = set_position(position);
    go_command(pos, "go movetime 50");
    run_search(pos);
    EXPECT_EQ(instant_move_allowed, 1);
    EXPECT_EQ(root_best_move, capture);

    previous_root_depth = 20;
    position_command(pos, position);
    hash_store_exact(pos, capture, 18, 900);
    go_command(pos, "go movetime 2000");
    const int64_t start = tick_count_ms();
    run_search(pos);
    EXPECT_LT(tick_count_ms() - start, 1000);
    EXPECT_EQ(root_best_move, capture);
    EXPECT_EQ(root_depth, 18);
    EXPECT_EQ(root_score, 900);
    EXPECT_EQ(instant_move_allowed, 0);

    position_command(pos, position);
    go_command(pos, "go movetime 50");
    run_search(pos);
    EXPECT_EQ(instant_move_allowed, 1); // set only when the instant test did not return
}

TEST(Driver, NoInstantMoveInAnalysis) {
    const char* position = "fen 4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1";
    Position& pos = set_position(position);
    instant_move_allowed = 1;
    previous_root_depth = 20;
    hash_store_exact(pos, make_move_code(D2, D5), 18, 900);
    go_command(pos, "go depth 3");
    run_search(pos);
    EXPECT_EQ(root_depth, 6);
    EXPECT_EQ(instant_move_allowed, 1);
}

TEST(Driver, RootListIsOrderedByTheLastIterationsScores) {
    go("startpos", "go depth 3");
    int n = 0;
    for (; root_moves[n]; n++) {
        if (n > 0) { EXPECT_GE(root_moves[n - 1] >> 16, root_moves[n] >> 16) << n; }
    }
    EXPECT_EQ(n, 20);
    EXPECT_EQ(root_moves[0] & MOVE_MASK, root_best_move);
    // The best move's key is its score offset by 32768.
    EXPECT_EQ(int(root_moves[0] >> 16) - 32768, root_score);
}

TEST(Driver, MateFoundStillAnswersInTime) {
    // Once the mate is found the iterations run deep at once; the search still
    // answers within its movetime.
    const int64_t start = tick_count_ms();
    go("fen 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "go movetime 300");
    EXPECT_LT(tick_count_ms() - start, SEARCH_TEST_SANITIZED ? 1500 : 450);
    EXPECT_EQ(root_best_move, make_move_code(F1, F8));
    EXPECT_EQ(root_score, 29999);
}
