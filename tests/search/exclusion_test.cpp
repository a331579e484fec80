// Exclusion searches: an excluded only move fails low, the exclusion key keeps
// their table entries apart from ordinary searches and from each other, and the
// position comes back intact.
#include "search_fixture.h"

#include "board/keys.h"

using namespace search_test;

namespace {

// Each side has exactly one legal move and is not in check.
struct OnlyMove {
    const char* fen;
    Move only;
};
const OnlyMove ONLY_MOVES[] = {
    {"4k1r1/8/8/8/1p6/7p/1P5P/7K w - - 0 1", make_move_code(B2, B3)},
    {"7k/1p5p/7P/1P6/8/8/8/4K1R1 b - - 0 1", make_move_code(B7, B6)},
};

int exclude(Position& pos, int beta, int depth, Move x) {
    return pos.side == WHITE ? search_exclude_white(pos, beta, depth, x)
                             : search_exclude_black(pos, beta, depth, x);
}

} // namespace

TEST(ExclusionSearch, ExcludedOnlyMoveFailsLowToBetaMinusOne) {
    for (const OnlyMove& c : ONLY_MOVES) {
        for (int beta : {-300, 0, 1, 250}) {
            SCOPED_TRACE(std::string(c.fen) + " beta " + std::to_string(beta));
            Position& pos = fen_root(c.fen);
            const Snapshot before(pos);
            EXPECT_EQ(exclude(pos, beta, 8, c.only), beta - 1);
            EXPECT_EQ(exclude(pos, beta, 16, c.only), beta - 1);
            EXPECT_TRUE(before.same_as(pos));
        }
        // The ordinary search of the same position is not stalemate: it has the move.
        Position& pos = fen_root(c.fen);
        const int v = pos.side == WHITE ? search_pv_white(pos, -VALUE_MATE, VALUE_MATE, 8, false)
                                        : search_pv_black(pos, -VALUE_MATE, VALUE_MATE, 8, false);
        EXPECT_NE(v, 0);
    }
}

TEST(ExclusionSearch, InCheckWithTheOnlyEvasionExcludedIsMate) {
    // White is checked along the first rank; Rb1 is the only evasion.
    Position& pos = fen_root("k7/1R6/8/8/8/8/6PP/r6K w - - 0 1");
    const Snapshot before(pos);
    EXPECT_EQ(search_exclude_check_white(pos, 0, 8, make_move_code(B7, B1)), -VALUE_MATE);
    EXPECT_TRUE(before.same_as(pos));
    // Not excluded, the block holds.
    fen_root("k7/1R6/8/8/8/8/6PP/r6K w - - 0 1");
    EXPECT_GE(search_cut_check_white(pos, -25000, 8), -25000);
}

TEST(ExclusionSearch, KeysKeepEntriesApart) {
    Position& pos = fen_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Move a = make_move_code(F1, B5), b = make_move_code(F1, C4);
    const uint64_t key = pos.state->key;
    EXPECT_NE(exclusion_key(pos, a), key);
    EXPECT_NE(exclusion_key(pos, a), exclusion_key(pos, b));
    EXPECT_EQ(exclusion_key(pos, a), key ^ zobrist_piece[W_KING][F1] ^ zobrist_piece[B_KING][B5]);

    // An exact ordinary result for the position must not answer an exclusion
    // search: a bound of 29000 stored for the key would cut any window.
    hash_store_lower(key, a, 40, 29000);
    hash_store_upper(key, 40, -29000);
    const int v = search_exclude_white(pos, 0, 8, a);
    EXPECT_GT(v, -29000);
    EXPECT_LT(v, 29000);

    // A result stored for excluding one move does not answer the other.
    hash_store_lower(exclusion_key(pos, a), b, 40, 29000);
    EXPECT_GE(search_exclude_white(pos, 0, 8, a), 29000);
    const int w = search_exclude_white(pos, 0, 8, b);
    EXPECT_LT(w, 29000);
}
