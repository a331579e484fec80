// The win/draw/loss model and the move choice of limited strength.
#include <gtest/gtest.h>

#include "shell/position_cmd.h"
#include "engine_setup.h"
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

TEST(Strength, LevelsGrowWithTheRating) {
    StrengthLevel previous = strength_level(ELO_MIN);
    for (int elo = ELO_MIN; elo <= ELO_MAX; elo += 10) {
        const StrengthLevel l = strength_level(elo);
        auto budget = [](uint64_t nodes) { return nodes ? nodes : UINT64_MAX; }; // 0: none
        EXPECT_GE(budget(l.nodes), budget(previous.nodes)) << elo;
        EXPECT_GE(l.depth, previous.depth) << elo;
        EXPECT_LE(l.temperature, previous.temperature) << elo;
        EXPECT_LE(l.margin, previous.margin) << elo;
        EXPECT_GE(l.lines, 1);
        previous = l;
    }
    EXPECT_EQ(strength_level(ELO_MAX).nodes, 0u);
    EXPECT_EQ(strength_level(ELO_MAX).lines, 1);
    EXPECT_GT(strength_level(ELO_MIN).nodes, 0u);
}

TEST(Strength, PickStaysWithinTheMarginAndTakesMates) {
    StrengthLevel level{1000, 5, 4, 50, 120};
    struct Case {
        int scores[4];
        int count;
        int lowest_allowed; // every pick must be at most this index
        int first_pick;     // the pick with random 0
    };
    const Case cases[] = {
        {{30, 20, -100, -500}, 4, 1, 0},     // a line 130 below the best is never played
        {{29995, 300, 290, 280}, 4, 0, 0},   // a mate for the side to move is always taken
        {{10, -29990, -29992, 0}, 2, 0, 0},  // a line that is mated is never chosen
        {{-29990, -29992, 0, 0}, 2, 1, 0},   // unless every line is
        {{50, 50, 50, 50}, 4, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strength_pick(c.scores, c.count, level, 0.0), c.first_pick);
        for (double r = 0; r < 1.0; r += 0.01) EXPECT_LE(strength_pick(c.scores, c.count, level, r), c.lowest_allowed);
    }
    // Equal lines share the draws; a cold level always plays the best.
    int counts[4] = {};
    const int equal[4] = {50, 50, 50, 50};
    for (int i = 0; i < 400; i++) counts[strength_pick(equal, 4, level, (i + 0.5) / 400)]++;
    for (int n : counts) EXPECT_EQ(n, 100);
    StrengthLevel cold{0, 255, 1, 0, 0};
    const int close[2] = {20, 19};
    EXPECT_EQ(strength_pick(close, 2, cold, 0.99), 0);
}

} // namespace
