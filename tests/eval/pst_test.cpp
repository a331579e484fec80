// Piece-square tables: check values, the colour mirror and the symmetries the
// incremental sum relies on.
#include <gtest/gtest.h>

#include "board/position.h"
#include "eval/pst.h"

namespace {

struct PstTest : ::testing::Test {
    static void SetUpTestSuite() { init_pst(); }
};

int endgame_of(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xffff)); }
int opening_of(int32_t v) { return (v - endgame_of(v)) / 65536; }

TEST_F(PstTest, CheckValuesForWhite) {
    struct Row {
        int sq;
        int values[6][2]; // pawn, knight, bishop, rook, queen, king: opening, endgame
    };
    const int codes[6] = {W_PAWN, W_KNIGHT, W_BISHOP_LIGHT, W_ROOK, W_QUEEN, W_KING};
    const Row rows[] = {
        {A1, {{0, 0}, {-58, -22}, {-7, 0}, {-4, 0}, {-16, -15}, {44, -73}}},
        {E2, {{2, -13}, {-5, -2}, {-2, 0}, {8, 0}, {3, -2}, {-4, 3}}},
        {D4, {{4, -12}, {20, 8}, {15, 5}, {8, 0}, {9, 5}, {-10, 22}}},
        {E5, {{6, -11}, {26, 10}, {15, 5}, {8, 1}, {9, 5}, {-15, 27}}},
        {G7, {{-5, -4}, {0, -1}, {3, 1}, {0, 1}, {-1, -5}, {20, -10}}},
        {H8, {{0, 0}, {-120, -15}, {-2, 0}, {-4, -2}, {-11, -15}, {5, -53}}},
    };
    for (const Row& r : rows)
        for (int k = 0; k < 6; k++) {
            const int32_t v = pst[codes[k]][r.sq];
            EXPECT_EQ(opening_of(v), r.values[k][0]) << "code " << codes[k] << " square " << r.sq;
            EXPECT_EQ(endgame_of(v), r.values[k][1]) << "code " << codes[k] << " square " << r.sq;
        }
    // A Black knight on a8 mirrors the White knight on a1.
    EXPECT_EQ(opening_of(pst[B_KNIGHT][A8]), 58);
    EXPECT_EQ(endgame_of(pst[B_KNIGHT][A8]), 22);
    // The knight's corner penalty is an opening-only term.
    EXPECT_EQ(opening_of(pst[W_KNIGHT][A8]), -120);
    EXPECT_EQ(endgame_of(pst[W_KNIGHT][A8]), -15);
}

TEST_F(PstTest, BlackRowsMirrorWhiteRowsNegated) {
    for (int c = 0; c < 8; c++)
        for (int s = 0; s < 64; s++)
            ASSERT_EQ(pst[c + 8][s], -pst[c][s ^ 56]) << "code " << c << " square " << s;
}

TEST_F(PstTest, RowShapes) {
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(pst[EMPTY][s], 0);
        EXPECT_EQ(pst[8][s], 0);
        EXPECT_EQ(pst[W_BISHOP_LIGHT][s], pst[W_BISHOP_DARK][s]);
        EXPECT_EQ(pst[B_BISHOP_LIGHT][s], pst[B_BISHOP_DARK][s]);
        for (int c = 1; c < 8; c++) EXPECT_EQ(pst[c][s], pst[c][s ^ 7]) << "file symmetry, code " << c;
    }
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(pst[W_PAWN][make_square(f, 0)], 0);
        EXPECT_EQ(pst[W_PAWN][make_square(f, 7)], 0);
        EXPECT_EQ(pst[B_PAWN][make_square(f, 0)], 0);
        EXPECT_EQ(pst[B_PAWN][make_square(f, 7)], 0);
    }
}

TEST_F(PstTest, StartPositionSumsToZero) {
    const int back[8] = {W_ROOK, W_KNIGHT, W_BISHOP_DARK, W_QUEEN, W_KING, W_BISHOP_LIGHT, W_KNIGHT, W_ROOK};
    int32_t sum = 0;
    for (int f = 0; f < 8; f++) {
        sum += pst[back[f]][make_square(f, 0)] + pst[W_PAWN][make_square(f, 1)];
        sum += pst[back[f] + 8][make_square(f, 7)] + pst[B_PAWN][make_square(f, 6)];
    }
    EXPECT_EQ(sum, 0);
    // A lone move changes it by the difference of the two entries, and that
    // difference unpacks into the difference of the halves.
    const int32_t d = pst[W_PAWN][E4] - pst[W_PAWN][E2];
    EXPECT_EQ(opening_of(d), opening_of(pst[W_PAWN][E4]) - opening_of(pst[W_PAWN][E2]));
    EXPECT_EQ(endgame_of(d), endgame_of(pst[W_PAWN][E4]) - endgame_of(pst[W_PAWN][E2]));
}

} // namespace
