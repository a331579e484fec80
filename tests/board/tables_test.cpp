/*
 * Compares the precomputed attack, line and evaluation tables with hand-written squares and with
 * slow but simple recomputation. Slider lookups read the occupancy orders of a Position built from
 * one plain bitboard, and a ray walk over that same bitboard gives the expected set. The
 * square-pair tables are in turn compared with queen attacks, so those comparisons rest on the
 * slider lookups being right.
 */
#include <gtest/gtest.h>

#include <random>

#include "board_test_util.h"

namespace {

// Follows each direction one square at a time up to the edge or the first occupied square, which
// is included. The start square is neither added nor tested, so its own bit in occ makes no
// difference. From a1 with only a3 occupied, the north ray gives a2 and a3.
Bitboard walk(int sq, Bitboard occ, const int (*dirs)[2], int n) {
    Bitboard a = 0;
    for (int d = 0; d < n; d++) {
        int f = file_of(sq) + dirs[d][0], r = rank_of(sq) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            a |= bit(make_square(f, r));
            if (occ & bit(make_square(f, r))) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return a;
}
const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BISHOP_DIRS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// A Position holding only an occupancy, in all four orders.
Position occupancy_position(Bitboard occ) {
    Position pos;
    std::memset(&pos, 0, sizeof pos);
    for (Bitboard b = occ; b;) occupancy_set(pos, pop_lsb(b));
    return pos;
}

Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= bit(square_of(n));
    return b;
}

class BoardTables : public ::testing::Test {
  protected:
    // GoogleTest calls this before each test, so a test run alone also finds the tables filled,
    // and init_engine_tables must tolerate repeated calls.
    void SetUp() override { init_engine_tables(); }
};

TEST_F(BoardTables, RotatedMapsArePermutationsWithTheGivenExamples) {
    for (const auto* map : {&ROT_FILES, &ROT_A8H1, &ROT_A1H8}) {
        Bitboard seen = 0;
        // 64 values can cover all 64 bits only if none repeats, so a full board proves a
        // permutation.
        for (int s = 0; s < 64; s++) seen |= bit((*map)[s]);
        EXPECT_EQ(seen, ~0ULL);
    }
    // These values fit 8 * file + 7 - rank, both counted from 0, which puts the squares of a file
    // on neighbouring bits: b1 gives 8 + 7 - 0 = 15.
    EXPECT_EQ(ROT_FILES[A1], 7);
    EXPECT_EQ(ROT_FILES[B1], 15);
    EXPECT_EQ(ROT_FILES[A2], 6);
    // Numbering runs diagonal by diagonal from the a1 corner. The first seven diagonals hold 1 + 2
    // + ... + 7 = 28 squares, so the long one takes bits 28 to 35, with h1 last.
    EXPECT_EQ(ROT_A8H1[A1], 0);
    EXPECT_EQ(ROT_A8H1[A2], 1);
    EXPECT_EQ(ROT_A8H1[B1], 2);
    EXPECT_EQ(ROT_A8H1[H1], 35);
    EXPECT_EQ(ROT_A8H1[H2], 42);
    EXPECT_EQ(ROT_A8H1[H8], 63);
    EXPECT_EQ(ROT_A1H8[H1], 0);
    EXPECT_EQ(ROT_A1H8[G1], 1);
    EXPECT_EQ(ROT_A1H8[H2], 2);
    EXPECT_EQ(ROT_A1H8[F1], 3);
    EXPECT_EQ(ROT_A1H8[A1], 28);
    EXPECT_EQ(ROT_A1H8[H8], 35);
    EXPECT_EQ(ROT_A1H8[A8], 63);
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(SET_BIT_A8H1[s], bit(ROT_A8H1[s]));
        EXPECT_EQ(CLEAR_BIT_A1H8[s], ~bit(ROT_A1H8[s]));
        EXPECT_EQ(SET_BIT[s] | CLEAR_BIT[s], ~0ULL);
    }
}

// Every square against a plain ray walk, on random occupancies of varying
// density, plus the empty and the full board.
TEST_F(BoardTables, SliderAttacksMatchRayWalking) {
    std::mt19937_64 rng(12345);
    for (int trial = 0; trial < 3000; trial++) {
        Bitboard occ = rng();
        // A plain draw sets about 32 bits; one extra AND leaves about 16 and two leave about 8.
        if (trial % 3 == 1) occ &= rng();
        if (trial % 3 == 2) occ &= rng() & rng();
        if (trial == 0) occ = 0;
        if (trial == 1) occ = ~0ULL;
        Position pos = occupancy_position(occ);
        for (int s = 0; s < 64; s++) {
            ASSERT_EQ(rook_attacks(pos, s), walk(s, occ, ROOK_DIRS, 4)) << "square " << s << " occ " << occ;
            ASSERT_EQ(bishop_attacks(pos, s), walk(s, occ, BISHOP_DIRS, 4))
                << "square " << s << " occ " << occ;
            ASSERT_EQ(queen_attacks(pos, s), rook_attacks(pos, s) | bishop_attacks(pos, s));
        }
    }
}

TEST_F(BoardTables, SliderExamples) {
    Position empty = occupancy_position(0);
    EXPECT_EQ(rook_attacks(empty, A1), ROOK_EMPTY[A1]);
    EXPECT_EQ(popcount(ROOK_EMPTY[A1]), 14);
    Position a4 = occupancy_position(bit(A4));
    EXPECT_EQ(rook_attacks(a4, A1) & FILE_MASK[0], squares({"a2", "a3", "a4"}));
    // h8 lies alone on its a8-h1 diagonal: only the a1-h8 part counts.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 50; i++) {
        Bitboard occ = rng();
        Position pos = occupancy_position(occ);
        EXPECT_EQ(a8h1_line_attacks(H8, pos.occupied_a8h1), 0u);
        EXPECT_EQ(a1h8_line_attacks(A8, pos.occupied_a1h8), 0u);
        EXPECT_EQ(bishop_attacks(pos, H8), a1h8_line_attacks(H8, pos.occupied_a1h8));
    }
}

TEST_F(BoardTables, LeapersAndEmptyBoardSets) {
    EXPECT_EQ(KNIGHT_ATTACKS[A1], squares({"b3", "c2"}));
    EXPECT_EQ(popcount(KNIGHT_ATTACKS[E4]), 8);
    EXPECT_EQ(KING_ATTACKS[H8], squares({"g8", "g7", "h7"}));
    EXPECT_EQ(WHITE_PAWN_ATTACKS[A2], squares({"b3"}));
    EXPECT_EQ(WHITE_PAWN_ATTACKS[E4], squares({"d5", "f5"}));
    EXPECT_EQ(WHITE_PAWN_ATTACKS[E8], 0u);
    EXPECT_EQ(BLACK_PAWN_ATTACKS[H7], squares({"g6"}));
    EXPECT_EQ(BLACK_PAWN_ATTACKS[D1], 0u);
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(NOT_ROOK_EMPTY[s] & bit(s), bit(s));
        EXPECT_EQ(NOT_BISHOP_EMPTY[s] & bit(s), bit(s));
        EXPECT_EQ(popcount(ROOK_EMPTY[s]), 14);
        EXPECT_EQ(RAY_NORTH[s] | RAY_SOUTH[s] | bit(s), FILE_MASK[file_of(s)]);
    }
    EXPECT_EQ(PASSED_MASK_WHITE[E6], squares({"d7", "e7", "f7", "d8", "e8", "f8"}));
    EXPECT_EQ(PASSED_MASK_BLACK[A2], squares({"a1", "b1"}));
    EXPECT_EQ(PASSED_MASK_WHITE[H8], 0u);
}

TEST_F(BoardTables, SquarePairExamples) {
    // The set runs from the square after the first one up to and including the second. Where the
    // two share no line, as e1 and f3, only the second remains.
    EXPECT_EQ(BLOCK_OR_CAPTURE[E1][E8], squares({"e2", "e3", "e4", "e5", "e6", "e7", "e8"}));
    EXPECT_EQ(BLOCK_OR_CAPTURE[E1][F3], squares({"f3"}));
    EXPECT_EQ(BLOCK_OR_CAPTURE[D4][D4], squares({"d4"}));
    Bitboard d4a1 = EVASION_KING_SQUARES[D4][A1];
    // A slider on a1 sees through the king on d4, so stepping back to e5 would stay on its line.
    // Of the 8 king moves c3 and e5 drop out, leaving 6.
    EXPECT_FALSE(d4a1 & bit(C3));
    EXPECT_FALSE(d4a1 & bit(E5));
    EXPECT_EQ(popcount(d4a1), 6);
    Bitboard d4c3 = EVASION_KING_SQUARES[D4][C3];
    // A checker next to the king can be captured, so c3 stays in the set while e5 behind the king
    // still drops out.
    EXPECT_TRUE(d4c3 & bit(C3));
    EXPECT_FALSE(d4c3 & bit(E5));
    EXPECT_EQ(EVASION_KING_SQUARES[E1][F3], KING_ATTACKS[E1]);
    EXPECT_EQ(EVASION_KING_SQUARES[E1][E1], 0u);
    EXPECT_EQ(LINE_TYPE[A1][H8], 1);
    EXPECT_EQ(LINE_TYPE[A8][H1], 0);
    EXPECT_EQ(LINE_TYPE[A1][A8], 3);
    EXPECT_EQ(LINE_TYPE[A1][H1], 2);
    EXPECT_EQ(LINE_TYPE[A1][B3], LINE_NONE);
    EXPECT_EQ(LINE_TYPE[C3][C3], LINE_NONE);
    // Symmetry and agreement with the line attacks on an empty board.
    Position empty = occupancy_position(0);
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            ASSERT_EQ(LINE_TYPE[a][b], LINE_TYPE[b][a]);
            ASSERT_EQ(BETWEEN[a][b], BETWEEN[b][a]);
            bool on_line = queen_attacks(empty, a) & bit(b);
            ASSERT_EQ(on_line, LINE_TYPE[a][b] != LINE_NONE);
            if (on_line) {
                Position blocked = occupancy_position(bit(a) | bit(b));
                // With a and b both occupied, the rays towards each other stop there, so on their
                // line the two attack sets share just the squares between. Off the line they can
                // also cross: a1 and a3 both attack b2, which LINE_THROUGH masks out.
                ASSERT_EQ(queen_attacks(blocked, a) & queen_attacks(blocked, b) & LINE_THROUGH[a][b],
                          BETWEEN[a][b]);
                ASSERT_EQ(LINE_THROUGH[a][b], LINE_THROUGH[b][a]);
                ASSERT_TRUE((LINE_THROUGH[a][b] & bit(a)) && (LINE_THROUGH[a][b] & bit(b)));
            }
            int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
            ASSERT_EQ(DISTANCE[a][b], std::max(df, dr));
        }
}

TEST_F(BoardTables, EvaluationMasks) {
    EXPECT_EQ(ESCORT_ZONE_WHITE[A5], squares({"b7"}));
    EXPECT_EQ(ESCORT_ZONE_WHITE[H6], squares({"g7", "g8"}));
    EXPECT_EQ(ESCORT_ZONE_WHITE[E5], squares({"d7", "e7", "f7"}));
    EXPECT_EQ(ESCORT_ZONE_WHITE[E4], 0u);
    EXPECT_EQ(ESCORT_ZONE_BLACK[A4], squares({"b2"}));
    EXPECT_EQ(ESCORT_ZONE_BLACK[D3], squares({"c2", "d2", "e2", "c1", "d1", "e1"}));
    // A White pawn on e4 needs 4 moves; with White to move a king at distance 5
    // from e8 is outside, with Black to move it needs distance 6.
    EXPECT_TRUE(OUTSIDE_SQUARE_WHITE[E4][0] & bit(E3));
    EXPECT_FALSE(OUTSIDE_SQUARE_WHITE[E4][0] & bit(E4 + 8));
    EXPECT_FALSE(OUTSIDE_SQUARE_WHITE[E4][1] & bit(E3));
    EXPECT_TRUE(OUTSIDE_SQUARE_WHITE[E4][1] & bit(E2));
    // A pawn on its second rank counts as standing on the third.
    EXPECT_EQ(OUTSIDE_SQUARE_WHITE[C2][0], OUTSIDE_SQUARE_WHITE[C3][0]);
    EXPECT_EQ(OUTSIDE_SQUARE_BLACK[C7][1], OUTSIDE_SQUARE_BLACK[C6][1]);
    // Flipping the rank with s ^ 56 and reversing the bytes turns the White set upside down. The
    // second index is not flipped, so for both colours 0 means that the pawn's own side is to
    // move.
    for (int s = 8; s < 56; s++)
        for (int who = 0; who < 2; who++)
            EXPECT_EQ(OUTSIDE_SQUARE_BLACK[s ^ 56][who], __builtin_bswap64(OUTSIDE_SQUARE_WHITE[s][who]));
    // Only the diagonals towards the farther side edge count: a2 is left out for b1, and h3 and h5
    // for g4.
    EXPECT_EQ(SHELTER_DIAGONALS[B1], squares({"c2", "d3", "e4", "f5", "g6", "h7"}));
    EXPECT_EQ(SHELTER_DIAGONALS[G4], squares({"f5", "e6", "d7", "c8", "f3", "e2", "d1"}));
    EXPECT_EQ(ATTACK_SPAN_WHITE[E6], squares({"d7", "f7", "d8", "f8"}));
    EXPECT_EQ(KING_ZONE[A1], squares({"a1", "a2", "b1", "b2"}));
    EXPECT_EQ(FILES_LEFT[2], FILE_MASK[0] | FILE_MASK[1]);
    EXPECT_EQ(RANKS_ABOVE[6], RANK_MASK[7]);
    EXPECT_EQ(ADJACENT_FILES[7], FILE_MASK[6]);
}

} // namespace
