// Chess960 castling through the generators, make/unmake, the pseudo-legality
// test and the FEN reader: the overlaps of king and rook squares, the
// conditions on the way, the rights and their keys. The perft comparisons with
// an independent engine are in tests/uci/test_chess960.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/verify.h"
#include "movegen_test_util.h"

namespace {

// Every test runs in Chess960 mode and leaves the standard rules behind.
class Chess960 : public ::testing::Test {
  protected:
    void SetUp() override {
        init_engine_tables();
        chess960 = true;
    }
    void TearDown() override {
        chess960 = false;
        set_standard_castling();
    }
};

std::vector<std::string> legal_texts(Position& pos) {
    std::vector<std::string> out;
    for (Move m : legal_moves(pos)) out.push_back(move_text(m) + (move_kind(m) == MOVE_CASTLE ? "*" : ""));
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

Move castle_of(Position& pos, const std::string& text) {
    for (Move m : legal_moves(pos))
        if (move_kind(m) == MOVE_CASTLE && move_text(m) == text) return m;
    return 0;
}

bool pseudo_legal(const Position& pos, uint32_t m) {
    return pos.side == WHITE ? is_pseudo_legal<WHITE>(pos, m) : is_pseudo_legal<BLACK>(pos, m);
}

// Castling in every overlap of the squares: the move is generated, make puts
// king and rook on their squares with every redundant field right (the keys
// equal those of the result set from FEN), unmake restores the position.
TEST_F(Chess960, KingAndRookLandWhateverTheOverlap) {
    struct Case {
        const char* fen;
        const char* move;
        const char* after; // the position after castling
    };
    const Case cases[] = {
        // Short: king and rook swap squares; only the rook moves; only the king moves.
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        // Long: both move; only the rook moves; only the king moves.
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/3RK3 w D - 0 1", "e1d1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
        // King on the b-file castling short across the board; Black's twins.
        {"4k3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        {"5kr1/8/8/8/8/8/8/4K3 b g - 0 1", "f8g8", "5rk1/8/8/8/8/8/8/4K3 w - - 0 2"},
        {"r1k5/8/8/8/8/8/8/4K3 b a - 0 1", "c8a8", "2kr4/8/8/8/8/8/8/4K3 w - - 0 2"},
        // The other side's right survives; the standard start in this mode.
        {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", "b1a1", "rk5r/8/8/8/8/8/8/2KR3R b ah - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 1"},
    };
    for (const Case& c : cases) {
        GenPosition gp(c.fen);
        Position& pos = *gp;
        const uint64_t key = pos.state->key;
        const Move m = castle_of(pos, c.move);
        ASSERT_NE(m, 0) << c.fen << " " << c.move;
        EXPECT_TRUE(pseudo_legal(pos, m)) << c.fen;

        char why[128] = "";
        ASSERT_TRUE(make_and_test(pos, m)) << c.fen;
        EXPECT_TRUE(position_consistent(pos, why, sizeof why)) << c.fen << ": " << why;
        const uint64_t key_after = pos.state->key, pawn_key_after = pos.state->pawn_key;
        const uint8_t rights_after = pos.state->castling;
        const int32_t pst_after = pos.state->pst_score;
        uint8_t board_after[64];
        std::memcpy(board_after, pos.board, 64);
        unmake(pos, m);
        EXPECT_TRUE(position_consistent(pos, why, sizeof why)) << c.fen << " after unmake: " << why;
        EXPECT_EQ(pos.state->key, key) << c.fen;

        // The same rules must hold for the FEN of the result (it names fewer
        // rights), so it is read after the castling position is done with.
        GenPosition result(c.after);
        EXPECT_EQ(std::memcmp(board_after, result->board, 64), 0) << c.fen;
        EXPECT_EQ(rights_after, result->state->castling) << c.fen;
        EXPECT_EQ(key_after, result->state->key) << c.fen;
        EXPECT_EQ(pawn_key_after, result->state->pawn_key) << c.fen;
        EXPECT_EQ(pst_after, result->state->pst_score) << c.fen;
    }
}

// The conditions on the way: the squares both pieces pass empty (but their
// own), the king's squares unattacked, and no castling out of check; the rook
// may pass an attacked square. "*" marks a castling move.
TEST_F(Chess960, CastlingConditions) {
    struct Case {
        const char* fen;
        const char* move;
        bool allowed;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/RKR5 w AC - 0 1", "b1a1", false, "blocked only by the other rook on c1"},
        {"4k3/8/8/8/8/8/8/RKR5 w AC - 0 1", "b1c1", true, "the other rook leaves the way"},
        {"3rk3/8/8/8/8/8/8/1R1K2R1 w BG - 0 1", "d1g1", false, "out of check"},
        {"3rk3/8/8/8/8/8/8/1R1K2R1 w BG - 0 1", "d1b1", false, "out of check"},
        {"k4r2/8/8/8/8/8/8/1R1K2R1 w BG - 0 1", "d1g1", false, "through check on f1"},
        {"k4r2/8/8/8/8/8/8/1R1K2R1 w BG - 0 1", "d1b1", true, "the long way is safe"},
        {"k5r1/8/8/8/8/8/8/1R1K2R1 w BG - 0 1", "d1g1", false, "into check on g1, the rook's square"},
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", false, "into check once the rook leaves b1"},
        {"1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1", "e1a1", true, "the rook may pass an attacked b1"},
        {"4k3/8/8/8/8/8/8/RN2K3 w A - 0 1", "e1a1", false, "a knight on b1, which only the rook passes"},
        {"4k3/8/8/8/8/8/8/2R1KB1R w CH - 0 1", "e1h1", false, "a bishop on f1"},
    };
    for (const Case& c : cases) {
        GenPosition gp(c.fen);
        Position& pos = *gp;
        EXPECT_EQ(has(legal_texts(pos), std::string(c.move) + "*"), c.allowed) << c.fen << ": " << c.why;
        const int from = square_of(c.move), to = square_of(c.move + 2);
        EXPECT_EQ(pseudo_legal(pos, make_move_code(from, to, MOVE_CASTLE)), c.allowed)
            << c.fen << ": " << c.why;
    }
}

// A castling move can give check (by the rook on its new square).
TEST_F(Chess960, CastlingGivesCheck) {
    for (const char* fen : {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "3k4/8/8/8/8/8/8/R1K5 w A - 0 1"}) {
        GenPosition gp(fen);
        Position& pos = *gp;
        const Move m = castle_of(pos, fen[0] == '5' ? "e1h1" : "c1a1");
        ASSERT_NE(m, 0) << fen;
        ASSERT_TRUE(make_and_test(pos, m));
        EXPECT_NE(Colour<BLACK>::own_king_checkers(pos.state), 0u) << fen;
    }
}

// A stored castling code is played only in a game whose rules give it: the
// standard two-square code is refused in Chess960, king-takes-rook codes of
// other king and rook files are refused, and nothing of Chess960 is accepted
// in standard chess.
TEST_F(Chess960, ForeignCastlingCodesAreRefused) {
    {
        GenPosition gp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        EXPECT_TRUE(pseudo_legal(*gp, make_move_code(E1, H1, MOVE_CASTLE)));
        EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, G1, MOVE_CASTLE)));
        EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, C1, MOVE_CASTLE)));
    }
    {
        GenPosition gp("1r2k1r1/1p4p1/8/8/8/8/8/1R2K1R1 w BGbg - 0 1");
        EXPECT_TRUE(pseudo_legal(*gp, make_move_code(E1, G1, MOVE_CASTLE)));
        EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, H1, MOVE_CASTLE)));
        EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, A1, MOVE_CASTLE)));
        EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, C1, MOVE_CASTLE)));
    }
    chess960 = false;
    GenPosition gp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(pseudo_legal(*gp, make_move_code(E1, G1, MOVE_CASTLE)));
    EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, H1, MOVE_CASTLE)));
    EXPECT_FALSE(pseudo_legal(*gp, make_move_code(E1, A1, MOVE_CASTLE)));
}

// The castling field in its forms: Shredder-FEN and X-FEN in any order name the
// same rooks; an inner rook needs its file letter and keys differently from the
// outer one; rights of standard rooks key as in standard chess.
TEST_F(Chess960, CastlingFieldForms) {
    const char* board = "rr2k1r1/8/8/8/8/8/8/RR2K1R1 w ";
    const uint64_t outer = GenPosition(std::string(board) + "GAga - 0 1")->state->key;
    for (const char* field : {"AGag", "KQkq", "kqKQ", "gKaQ"})
        EXPECT_EQ(GenPosition(std::string(board) + field + " - 0 1")->state->key, outer) << field;
    const uint64_t inner = GenPosition(std::string(board) + "GBgb - 0 1")->state->key;
    EXPECT_NE(inner, outer);
    EXPECT_EQ(GenPosition(std::string(board) + "KBkb - 0 1")->state->key, inner);
    EXPECT_EQ(castling.rule[1].rook_from, B1);

    // The standard start keys alike in both modes.
    const uint64_t in960 = GenPosition(START_FEN)->state->key;
    chess960 = false;
    EXPECT_EQ(GenPosition(START_FEN)->state->key, in960);
}

// Rights lost by rook and king moves and an en-passant square come out of a
// game exactly as the FEN of the position it reaches sets them.
TEST_F(Chess960, RightsAndEnPassantMatchTheFenOfTheResult) {
    GenPosition gp("rk2r3/pp3ppp/8/8/2p5/8/PPPP1PPP/RK2R3 w AEae - 0 1");
    Position& pos = *gp;
    for (const char* text : {"e1e3", "e8e6", "d2d4"}) {
        Move m = 0;
        for (Move c : legal_moves(pos))
            if (move_text(c) == text) m = c;
        ASSERT_NE(m, 0) << text;
        ASSERT_TRUE(make_and_test(pos, m)) << text;
    }
    for (const char* fen : {"rk6/pp3ppp/4r3/8/2pP4/4R3/PPP2PPP/RK6 b Aa d3 0 2",
                            "rk6/pp3ppp/4r3/8/2pP4/4R3/PPP2PPP/RK6 b Qq d3 0 2"}) {
        GenPosition result(fen);
        EXPECT_EQ(pos.state->castling, result->state->castling) << fen;
        EXPECT_EQ(pos.state->ep_square, result->state->ep_square) << fen;
        EXPECT_EQ(pos.state->key, result->state->key) << fen;
        EXPECT_EQ(pos.state->pawn_key, result->state->pawn_key) << fen;
        // Castling long is still there for Black after the en-passant capture.
        EXPECT_TRUE(has(legal_texts(*result), "c4d3")) << fen;
    }
}

// A castling killer (a quiet move, king takes own rook) is handed out once by
// the picker, from the killer stage, and not lost from the quiet list.
TEST_F(Chess960, CastlingKillerIsPickedOnce) {
    GenPosition gp("1r2k1r1/1p4p1/8/8/8/8/8/1R2K1R1 w BGbg - 0 1");
    Position& pos = *gp;
    for (const char* castle : {"e1g1", "e1b1"}) {
        const Move k = castle_of(pos, castle);
        ASSERT_NE(k, 0) << castle;
        pos.state->killer1 = k;
        pos.state->killer2 = 0;
        MovePicker mp{};
        mp.stage = PICK_HASH;
        int seen = 0, at = -1;
        while (const uint32_t e = next_move<WHITE>(pos, mp)) {
            if ((e & MOVE_MASK) == k) seen++, at = mp.stage;
        }
        EXPECT_EQ(seen, 1) << castle;
        EXPECT_EQ(at, PICK_KILLER2) << castle; // returned by the first killer step
    }
}

// The standard start position counts as in standard chess.
TEST_F(Chess960, StandardStartCountsAsInStandardChess) {
    GenPosition gp(START_FEN);
    EXPECT_EQ(perft(*gp, 4), 197281u);
}

} // namespace
