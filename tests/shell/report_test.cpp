// Report formats, the principal-variation walk and the ponder move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/make_move.h"
#include "engine_setup.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/position_cmd.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// `text` is `head`, a decimal number, then `tail`.
bool number_between(const std::string& text, const std::string& head, const std::string& tail) {
    // The extra 1 demands at least one character between head and tail. It also keeps the two from
    // overlapping and the unsigned subtractions below from wrapping on a short text.
    if (text.size() < head.size() + tail.size() + 1 || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    // The middle is never empty here, so finding no non-digit means a plain number; a minus sign
    // or a space fails.
    return middle.find_first_not_of("0123456789") == std::string::npos;
}

// Squares count from a1 = 0 along the ranks, so "g1f3" becomes from 6, to 5 + 8 * 2 = 21. No move
// flag is set, so castling, en passant and promotions cannot be written this way.
Move mv(const char* text) {
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return make_move_code(from, to);
}

void play(Position& pos, Move m) {
    if (pos.side == WHITE)
        make_move_white(pos, m);
    else
        make_move_black(pos, m);
}

void take_back(Position& pos, Move m) {
    // The side to move has already passed to the opponent, so BLACK to move means that White's
    // move is the one to undo.
    if (pos.side == BLACK)
        unmake_move_white(pos, m);
    else
        unmake_move_black(pos, m);
}

// The tests share the global root position, hash tables and ponder state. SetUp clears what would
// leak from one test into the next; a test that changes other globals puts them back itself.
struct Reports : ::testing::Test {
    void SetUp() override {
        start_engine_for_test();
        hash_clear();
        multiprocessing = false; // the counts are the root position's own
        searching = false;
        root_depth = 20;
        ponder_move = 0;
        ponder_move_parent = 0;
    }
    void set(const char* position) { position_command(root_position, position); }
    // Stores `moves` in the PV table along the line from the current position:
    // the first is the root's best move, each further one the reply stored
    // for the position before it.
    void store_line(const std::vector<const char*>& moves) {
        // A second call replaces the root's best move, so the line stored last is the one that
        // info() and bestmove() start from.
        root_best_move = mv(moves[0]);
        std::vector<Move> played;
        for (const char* m : moves) {
            // The entry belongs to the position before the move, so it is stored before the move
            // is played: for e2e4 e7e5, e7e5 goes under the position after e2e4.
            pv_hash_store(root_position, mv(m), 10, 0);
            play(root_position, mv(m));
            played.push_back(mv(m));
        }
        // Moves are undone last first, since an unmake needs the position its move led to. The
        // root is then back where the caller left it.
        for (auto it = played.rbegin(); it != played.rend(); ++it) take_back(root_position, *it);
    }
    // The time is 1.5 s in microseconds. Printing the line also updates ponder_move, which a later
    // bestmove() may use.
    std::string info(int alpha, int score, int beta) {
        CaptureStdout();
        print_info_pv(root_position, 1500000, alpha, score, beta);
        return GetCapturedStdout();
    }
    std::string bestmove() {
        CaptureStdout();
        print_bestmove(root_position);
        return GetCapturedStdout();
    }
};

TEST(MoveText, CoordinatesAndPromotions) {
    EXPECT_STREQ(move_text(0).s, "NULL");
    EXPECT_STREQ(move_text(make_move_code(E2, E4)).s, "e2e4");
    EXPECT_STREQ(move_text(make_move_code(E7, E8, MOVE_PROMO_N)).s, "e7e8n");
    EXPECT_STREQ(move_text(make_move_code(B2, A1, MOVE_PROMO_B)).s, "b2a1b");
    EXPECT_STREQ(move_text(make_move_code(H7, H8, MOVE_PROMO_R)).s, "h7h8r");
    EXPECT_STREQ(move_text(make_move_code(A7, B8, MOVE_PROMO_Q)).s, "a7b8q");
    EXPECT_STREQ(move_text(make_move_code(E1, G1, MOVE_CASTLE)).s, "e1g1");
    EXPECT_STREQ(move_text(make_move_code(E5, D6, MOVE_EP)).s, "e5d6");
}

// Mate scores count plies down from 30000, and the distance is in moves: 29997 is 3 plies, mate 2,
// while -29996 is 4 plies, mate -2. At 1024 plies, 28976, the score is centipawns again.
TEST(ScoreText, CentipawnsAndMateDistances) {
    const std::pair<int, const char*> cases[] = {
        {0, "cp 0"},         {-35, "cp -35"},       {29999, "mate 1"},     {29997, "mate 2"},
        {29998, "mate 1"},   {-29998, "mate -1"},   {-29996, "mate -2"},   {28976, "cp 28976"},
        {28977, "mate 512"}, {-28976, "cp -28976"}, {-28977, "mate -511"}, {-30000, "mate 0"},
    };
    for (auto [score, text] : cases) EXPECT_STREQ(score_text(score).s, text) << score;
}

TEST_F(Reports, PvLineWalksTheTablesAndRestoresThePosition) {
    set("startpos");
    store_line({"g1f3", "g8f6", "b1c3"});
    // Key, state pointer and node count are compared after the printing: walking the line must
    // leave the root as it was and add no nodes to the search's count.
    uint64_t key = root_position.state->key;
    PositionState* state = root_position.state;
    root_position.nodes = 3000000;
    std::string line = info(-100, 35, 100);
    // The seldepth may be any number. The rate is 3000000 nodes in 1.5 s, and the two spaces
    // before "pv" stand where a bound word would go.
    EXPECT_TRUE(
        number_between(line, "info depth 10 seldepth ",
                       " time 1500 nodes 3000000 nps 2000000 hashfull 0 score cp 35  pv g1f3 g8f6 b1c3\n"))
        << line;
    EXPECT_EQ(root_position.state, state);
    EXPECT_EQ(root_position.state->key, key);
    EXPECT_EQ(root_position.nodes, 3000000u);
    EXPECT_EQ(ponder_move, mv("g8f6"));
    EXPECT_EQ(bestmove(), "bestmove g1f3 ponder g8f6\n");
}

TEST_F(Reports, PvStopsAtARepetitionAndAtAMissingMove) {
    set("startpos");
    store_line({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6"});
    EXPECT_NE(info(-100, 0, 100).find(" pv g1f3 g8f6 f3g1 f6g8\n"), std::string::npos);
    hash_clear();
    store_line({"e2e4"});
    EXPECT_NE(info(-100, 0, 100).find(" pv e2e4\n"), std::string::npos);
    root_best_move = 0;
    // No move: the line has no pv part, the bestmove is UCI's null move.
    EXPECT_EQ(info(-100, 0, 100).find(" pv"), std::string::npos);
    EXPECT_NE(info(-100, 0, 100).find(" score cp 0\n"), std::string::npos);
    EXPECT_NE(info(0, 0, 100).find(" score cp 0 upperbound\n"), std::string::npos);
    EXPECT_EQ(bestmove(), "bestmove 0000\n");
}

TEST_F(Reports, PvEndsWhereTheGameWould) {
    // A position of the game comes again in the line: the line ends there
    // (the first move already repeats the game's second position).
    set("startpos moves g1f3 g8f6 f3g1 f6g8");
    store_line({"g1f3", "g8f6", "b1c3", "b8c6"});
    EXPECT_NE(info(-100, 0, 100).find(" pv g1f3\n"), std::string::npos);
    hash_clear();
    set("startpos moves e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3");
    // f6g8 brings back the game's position after c6b8, so the line ends with it and b1c3 is not
    // reached.
    store_line({"g8f6", "f3g1", "f6g8", "b1c3"});
    EXPECT_NE(info(-100, 0, 100).find(" pv g8f6 f3g1 f6g8\n"), std::string::npos);
    // The move that reaches the fifty-move limit is the last one.
    hash_clear();
    set("fen 4k3/8/8/8/8/8/8/R3K3 w - - 98 80");
    // The count starts at 98: a1a2 makes it 99 and e8d8 100, so a2a3 is left out.
    store_line({"a1a2", "e8d8", "a2a3", "d8e8"});
    EXPECT_NE(info(-100, 0, 100).find(" pv a1a2 e8d8\n"), std::string::npos);
    // Only a search's final line (no longer searching) says how full the table is.
    searching = true;
    EXPECT_EQ(info(-100, 0, 100).find("hashfull"), std::string::npos);
    searching = false;
}

TEST_F(Reports, HashfullCountsTheCurrentSearchsEntriesInTheSample) {
    hash_clear();
    // Advancing the generation makes the entries below whose age is not written count as older.
    hash_next_generation();
    for (int i = 0; i < 1000; i += 4)
        hash_table[i].depth_lower = 5, hash_table[i].age = uint8_t(hash_generation);
    for (int i = 1; i < 1000; i += 4)
        hash_table[i].depth_upper = 5, hash_table[i].age = uint8_t(hash_generation);
    for (int i = 2; i < 1000; i += 4) hash_table[i].depth_lower = 5; // an older search's entry
    hash_table[1000].depth_lower = 5, hash_table[1000].age = uint8_t(hash_generation); // beyond the sample
    // Of the 1000 sampled entries, 250 have a lower depth and 250 an upper depth with the current
    // age; either kind counts, giving 500.
    EXPECT_EQ(hash_full_permille(), 500);
    hash_clear();
    EXPECT_EQ(hash_full_permille(), 0);
}

TEST_F(Reports, MultiPvLinesAreNumberedBestFirst) {
    set("startpos");
    store_line({"e2e4", "e7e5"});
    // This leaves d2d4 as root_best_move, yet the first line must print e2e4: the first moves come
    // from multi_pv_moves.
    store_line({"d2d4", "d7d5"});
    multi_pv_count = 2;
    multi_pv_moves[0] = mv("e2e4"), multi_pv_scores[0] = 30;
    multi_pv_moves[1] = mv("d2d4"), multi_pv_scores[1] = 20;
    searching = true;
    CaptureStdout();
    print_info_lines(root_position, 1000000);
    const std::string out = GetCapturedStdout();
    searching = false;
    EXPECT_NE(out.find(" multipv 1 score cp 30  pv e2e4 e7e5\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" multipv 2 score cp 20  pv d2d4 d7d5\n"), std::string::npos) << out;
    EXPECT_LT(out.find("multipv 1"), out.find("multipv 2"));
    // Only the first line gives the ponder move.
    EXPECT_EQ(ponder_move, mv("e7e5"));
    // SetUp does not assign this count itself, so it is put back here.
    multi_pv_count = 0;
}

TEST_F(Reports, BoundsAndMateScores) {
    set("startpos");
    store_line({"e2e4", "e7e5"});
    // A score at alpha is an upper bound and one at beta a lower bound; strictly between them no
    // word is printed.
    EXPECT_NE(info(-100, -100, 100).find(" score cp -100 upperbound pv e2e4 e7e5\n"), std::string::npos);
    EXPECT_NE(info(-100, 100, 100).find(" score cp 100 lowerbound pv "), std::string::npos);
    EXPECT_NE(info(-30000, 29997, 30000).find(" score mate 2  pv "), std::string::npos);
    EXPECT_NE(info(-30000, -29998, 30000).find(" score mate -1  pv "), std::string::npos);
}

TEST_F(Reports, PonderMoveIsALegalReplyOrLeftOut) {
    // A ponder move left over from another variation is not used.
    set("startpos");
    store_line({"e2e4"});
    ponder_move = mv("b1c3");
    ponder_move_parent = mv("d2d4");
    EXPECT_EQ(bestmove(), "bestmove e2e4\n");
    // A one-move variation leaves no ponder move of its own either.
    store_line({"g1f3", "g8f6"});
    info(-100, 0, 100);
    store_line({"e2e4"});
    info(-100, 0, 100);
    EXPECT_EQ(bestmove(), "bestmove e2e4\n");

    // The reply stored for the position after the bestmove (main table).
    play(root_position, mv("e2e4"));
    hash_store_lower(root_position.state->key, mv("c7c5"), 10, 0);
    take_back(root_position, mv("e2e4"));
    EXPECT_EQ(bestmove(), "bestmove e2e4 ponder c7c5\n");

    // A stored reply that is pseudo-legal but leaves its king in check is not.
    hash_clear();
    set("fen 4k3/4n3/8/8/8/8/4R3/K7 w - - 0 1");
    root_best_move = mv("a1b1");
    ponder_move = 0;
    play(root_position, mv("a1b1"));
    pv_hash_store(root_position, mv("e7c6"), 10, 0);
    take_back(root_position, mv("a1b1"));
    EXPECT_EQ(bestmove(), "bestmove a1b1\n");
    store_line({"a1b1", "e7c6", "b1a1"});
    EXPECT_NE(info(-100, 0, 100).find(" pv a1b1\n"), std::string::npos);
    EXPECT_EQ(ponder_move, 0);
}

TEST_F(Reports, PeriodicLine) {
    root_position.nodes = 5000000;
    search_start_clock = process_clock_ms();
    CaptureStdout();
    print_info_time(2500000);
    std::string line = GetCapturedStdout();
    EXPECT_TRUE(number_between(line, "info time 2500 nodes 5000000 nps 2000000 hashfull 0 cpuload ", "\n"))
        << line;
    // The elapsed time of this line is kept, and the poll measures the one-second gap to the next
    // periodic line from it.
    EXPECT_EQ(last_info_us, 2500000);
}

} // namespace
