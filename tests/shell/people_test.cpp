// The win/draw/loss model and the move choice of limited strength.
#include <gtest/gtest.h>

#include <string>

#include "shell/position_cmd.h"
#include "engine_setup.h"
#include "search/limits.h"
#include "shell/strength.h"
#include "shell/wdl.h"

namespace {

TEST(Wdl, PermilleSumsTo1000AndFollowsTheScore) {
    // Over every material and a range of scores: the three sum to 1000, the
    // win share never falls and the loss share never rises as the score
    // grows, and a score and its negation swap win and loss.
    for (int material = 0; material <= 78; material += 6) {
        Wdl previous = wdl_of_score(-3000, material);
        for (int score = -3000; score <= 3000; score += 5) {
            const Wdl w = wdl_of_score(score, material);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            ASSERT_GE(w.draw, 0);
            ASSERT_GE(w.win, previous.win) << score << " " << material;
            ASSERT_LE(w.loss, previous.loss) << score << " " << material;
            const Wdl mirror = wdl_of_score(-score, material);
            ASSERT_EQ(w.win, mirror.loss);
            previous = w;
        }
        EXPECT_GT(wdl_of_score(400, material).win, wdl_of_score(0, material).win);
    }
}

TEST(Wdl, MateScoresAreCertain) {
    const int mates[] = {29999, 29000, 28977};
    for (int score : mates) {
        const Wdl win = wdl_of_score(score, 40);
        EXPECT_EQ(win.win, 1000);
        EXPECT_EQ(win.loss, 0);
        const Wdl loss = wdl_of_score(-score - 1, 40);
        EXPECT_EQ(loss.loss, 1000);
        EXPECT_EQ(loss.win, 0);
    }
    // The largest score that is not a mate is still a model estimate.
    EXPECT_LT(wdl_of_score(28976, 78).win + wdl_of_score(-28976, 78).win, 1001);
}

TEST(Wdl, MaterialOfTheBoard) {
    start_engine_for_test();
    Position& pos = root_position;
    position_command(pos, "startpos");
    EXPECT_EQ(wdl_material(pos), 78);
    position_command(pos, "fen 4k3/8/8/8/8/8/4P3/3QK2R w K - 0 1");
    EXPECT_EQ(wdl_material(pos), 15);
    position_command(pos, "startpos");
}

TEST(Wdl, MaterialThatCannotWinShowsNoWin) {
    // Scores from the side to move's view; the side that cannot win never shows
    // a win at any score short of a mate, the other keeps the model's chances.
    start_engine_for_test();
    Position& pos = root_position;
    struct Case {
        const char* fen;
        bool mover_can_win, other_can_win;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3NN3/4K3/8 w - - 0 1", false, false},   // two knights against a bare king
        {"8/8/4k3/8/8/3N4/4K3/8 b - - 0 1", false, false},    // a lone knight
        {"8/8/4k3/4p3/8/3B4/4K3/8 w - - 0 1", false, true},   // a bishop against a pawn
        {"7k/8/8/7P/8/8/4B3/6K1 w - - 0 1", false, false},    // the wrong bishop for the rook pawn
        {"k7/P7/8/8/8/8/8/4KN2 b - - 0 1", false, false},     // knight and rook pawn on the seventh
        {"8/8/4k3/4b3/8/8/3PK3/8 b - - 0 1", false, true},    // the lone bishop to move
        {"8/8/4k3/8/7p/3NN3/4K3/8 w - - 0 1", true, true},    // two knights can win against a pawn
        {"8/8/4k3/8/8/3B4/4K3/7B w - - 0 1", true, false},    // two bishops of both colours mate
        {"8/8/4k3/8/8/8/4KR2/8 b - - 0 1", false, true},      // rook against a bare king
    };
    for (const Case& c : cases) {
        position_command(pos, (std::string("fen ") + c.fen).c_str());
        bool mover_wins = false, other_wins = false;
        for (int score = -1500; score <= 1500; score += 50) {
            const Wdl w = position_wdl(pos, Move(0), score);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << c.fen;
            mover_wins |= w.win > 0;
            other_wins |= w.loss > 0;
        }
        EXPECT_EQ(mover_wins, c.mover_can_win) << c.fen;
        EXPECT_EQ(other_wins, c.other_can_win) << c.fen;
        EXPECT_EQ(position_wdl(pos, Move(0), 29990).win, 1000) << c.fen; // a mate found stands
    }
    position_command(pos, "startpos");
}

TEST(Strength, LevelsGrowWithTheRating) {
    StrengthLevel previous = strength_level(ELO_MIN);
    for (int elo = ELO_MIN; elo <= ELO_MAX; elo += 10) {
        const StrengthLevel l = strength_level(elo);
        auto budget = [](uint64_t nodes) { return nodes ? nodes : UINT64_MAX; }; // 0: none
        EXPECT_GE(budget(l.nodes), budget(previous.nodes)) << elo;
        EXPECT_GE(l.depth, previous.depth) << elo;
        EXPECT_LE(l.temperature, previous.temperature) << elo;
        EXPECT_LE(l.margin, previous.margin) << elo;
        EXPECT_GE(l.growth, previous.growth) << elo;
        // Every level chooses among near-equal moves, the top one too.
        EXPECT_GE(l.lines, 2) << elo;
        EXPECT_GT(l.temperature, 0) << elo;
        previous = l;
    }
    // The top level is full strength apart from that choice; below it every
    // level has a budget.
    EXPECT_EQ(strength_level(ELO_MAX).nodes, 0u);
    EXPECT_EQ(strength_level(ELO_MAX).depth, 255);
    EXPECT_GT(strength_level(ELO_MAX - 10).nodes, strength_level(2000).nodes);
    EXPECT_GT(strength_level(ELO_MIN).nodes, 0u);
}

TEST(Strength, BudgetsGrowWithTheTimeOfTheMove) {
    // The reference clock's allocation keeps the calibrated budgets; longer
    // clocks raise them, shorter ones lower them, within bounds; a high level's
    // grow faster than a low one's.
    const double low = strength_level(ELO_MIN).growth, high = strength_level(2000).growth;
    EXPECT_LT(low, high);
    for (const double growth : {low, high}) {
        EXPECT_DOUBLE_EQ(strength_budget_scale(250000, growth), 1.0);
        EXPECT_DOUBLE_EQ(strength_budget_scale(0, growth), 1.0); // no time given
        double previous = 0;
        for (int64_t us = 1000; us <= 100000000; us *= 2) {
            const double s = strength_budget_scale(us, growth);
            EXPECT_GE(s, previous) << us;
            EXPECT_GE(s, 0.25);
            EXPECT_LE(s, 8.0);
            previous = s;
        }
    }
    // A 60 s + 0.6 s move (about 2 s): a quarter to a half more nodes.
    EXPECT_GT(strength_budget_scale(2000000, low), 1.25);
    EXPECT_LT(strength_budget_scale(2000000, low), strength_budget_scale(2000000, high));
    EXPECT_LT(strength_budget_scale(2000000, high), 1.5);
}

TEST(Strength, ThinkTimeFollowsThePosition) {
    // Allocation 300 ms, hard limit 1 s. For every draw: a forced move and an
    // obvious recapture come fast, close scores or a late change of mind take
    // longer than an ordinary move, and nothing reaches the hard limit.
    const int64_t allocation = 300000, hard = 1000000;
    struct Case {
        PaceSigns signs;
        int64_t at_least, at_most; // microseconds, over every draw
    };
    const Case cases[] = {
        {{1, false, 1, 8, 1000}, 0, 40000},             // a single legal move
        {{30, true, 1, 8, 250}, 20000, 80000},          // a recapture seen at once
        {{30, true, 5, 8, 250}, 100000, 1000000},       // a capture back that took a search
        {{30, false, 1, 8, 40}, 100000, 290000},        // an ordinary move
        {{30, false, 1, 8, 5}, 170000, 900000},         // close scores
        {{30, false, 7, 8, 40}, 170000, 900000},        // the best move changed late
        {{30, false, 8, 8, 3}, 300000, 900000},         // both: the critical move
    };
    for (const Case& c : cases)
        for (double r = 0; r < 1.0; r += 0.05) {
            const int64_t t = strength_think_time_us(c.signs, allocation, hard, r);
            EXPECT_GE(t, c.at_least) << c.signs.legal_moves << " " << c.signs.gap << " " << r;
            EXPECT_LE(t, c.at_most) << c.signs.legal_moves << " " << c.signs.gap << " " << r;
        }
    // A short hard limit caps even the longest think.
    const PaceSigns critical{30, false, 8, 8, 3};
    EXPECT_LE(strength_think_time_us(critical, allocation, 200000, 0.99), 180000);
}

TEST(Strength, PickStaysWithinTheMarginAndTakesMates) {
    StrengthLimits limits{true, 1000, 5, 4, 50, 120, 0.0};
    struct Case {
        int scores[4];
        int count;
        int lowest_allowed; // every pick must be at most this index
        int first_pick;     // the pick with draw 0
    };
    const Case cases[] = {
        {{30, 20, -100, -500}, 4, 1, 0},     // a line 130 below the best is never played
        {{29995, 300, 290, 280}, 4, 0, 0},   // a mate for the side to move is always taken
        {{10, -29990, -29992, 0}, 2, 0, 0},  // a line that is mated is never chosen
        {{-29990, -29992, 0, 0}, 2, 1, 0},   // unless every line is
        {{50, 50, 50, 50}, 4, 3, 0},
    };
    for (const Case& c : cases) {
        limits.draw = 0.0;
        EXPECT_EQ(pick_root_line(c.scores, c.count, limits), c.first_pick);
        for (double r = 0; r < 1.0; r += 0.01) {
            limits.draw = r;
            EXPECT_LE(pick_root_line(c.scores, c.count, limits), c.lowest_allowed);
        }
    }
    // Equal lines share the draws; a cold rule always plays the best.
    int counts[4] = {};
    const int equal[4] = {50, 50, 50, 50};
    for (int i = 0; i < 400; i++) {
        limits.draw = (i + 0.5) / 400;
        counts[pick_root_line(equal, 4, limits)]++;
    }
    for (int n : counts) EXPECT_EQ(n, 100);
    const StrengthLimits cold{true, 0, 255, 1, 0, 0, 0.99};
    const int close[2] = {20, 19};
    EXPECT_EQ(pick_root_line(close, 2, cold), 0);
}

} // namespace
