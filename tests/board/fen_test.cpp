// FEN reader and position derivation: field parsing, every error message with
// its exact text and exit code, truncated FENs, and the derived fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/derive.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/verify.h"
#include "support/engine_fixture.h"

namespace {

using Board = TestPosition;

// The FEN reader's output goes to standard output; the death-test matcher reads
// standard error, so the child sends one into the other.
void set_fen_to_stderr(const std::string& fen) {
    dup2(2, 1);
    Board b;
    set_fen(*b, fen.c_str());
    std::fflush(stdout);
    std::exit(0);
}

std::string fen_err(const std::string& message) { return "*** FEN ERR ***\n" + message + "\n"; }
std::string pos_err(const std::string& reason) {
    return "*** ERRORE ***\nerrore posizionale: " + reason + "\n";
}

// A placement holding the given men on the first free squares from a2 on (so
// pawns never stand on the first or last rank). "L"/"D" is a White bishop on a
// light/dark square, "l"/"d" a Black one; other letters are FEN letters.
std::string placement_of(const std::string& men) {
    char board[64] = {};
    for (char c : men) {
        int colour = -1; // 1 dark, 0 light
        char letter = c;
        if (c == 'L' || c == 'D' || c == 'l' || c == 'd') {
            colour = c == 'D' || c == 'd';
            letter = c == 'L' || c == 'D' ? 'B' : 'b';
        }
        int sq = 8;
        while (board[sq] || (colour >= 0 && int((DARK_SQUARES >> sq) & 1) != colour)) sq++;
        board[sq] = letter;
    }
    std::string out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            char c = board[r * 8 + f];
            if (!c) {
                empty++;
                continue;
            }
            if (empty) out += char('0' + empty), empty = 0;
            out += c;
        }
        if (empty) out += char('0' + empty);
        if (r) out += '/';
    }
    return out;
}
std::string fen_of(const std::string& men, const char* rest = " w - - 0 1") {
    return placement_of(men) + rest;
}
std::string times(int n, char c) { return std::string(size_t(n), c); }

TEST(FenTest, StartPositionFields) {
    Board b;
    const char* rest = set_fen(*b, START_FEN);
    EXPECT_EQ(*rest, '\0');
    EXPECT_EQ(b->side, WHITE);
    EXPECT_EQ(b->state->castling, 15);
    EXPECT_EQ(b->state->ep_square, 0);
    EXPECT_EQ(b->state->reversible, 0);
    EXPECT_EQ(b->board[C1], W_BISHOP_DARK);
    EXPECT_EQ(b->board[F1], W_BISHOP_LIGHT);
    EXPECT_EQ(b->board[C8], B_BISHOP_LIGHT);
    EXPECT_EQ(b->board[F8], B_BISHOP_DARK);
    EXPECT_EQ(b->white_king_sq, E1);
    EXPECT_EQ(b->black_king_sq, E8);
    EXPECT_EQ(b->state->material_index & 0xff, 32u);
    EXPECT_EQ(b->state->material_index & MATERIAL_UNUSUAL, 0u);
    EXPECT_TRUE(position_valid);
    char why[128];
    EXPECT_TRUE(position_consistent(*b, why, sizeof why)) << why;
}

TEST(FenTest, SetFenReturnsTheTextAfterTheLastField) {
    Board b;
    std::string text = std::string(START_FEN) + " moves e2e4";
    EXPECT_STREQ(set_fen(*b, text.c_str()), "moves e2e4");
    // Without the two counters the next word is left alone and the clock is 0.
    EXPECT_STREQ(set_fen(*b, "4k3/8/8/8/8/8/8/4K3 b - - moves e1e2"), "moves e1e2");
    EXPECT_EQ(b->state->reversible, 0);
    EXPECT_EQ(b->side, BLACK);
    EXPECT_STREQ(set_fen(*b, "4k3/8/8/8/8/8/8/4K3 w - - 17"), "");
    EXPECT_EQ(b->state->reversible, 17);
}

// The clock is held in 8 bits: larger values saturate, so a long-drawn
// position still counts as a fifty-move draw.
TEST(FenTest, HalfMoveClockSaturatesAt255) {
    Board b;
    set_fen(*b, "4k3/8/8/8/8/8/8/4K3 w - - 300 200");
    EXPECT_EQ(b->state->reversible, 255);
    set_fen(*b, "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1");
    EXPECT_EQ(b->state->reversible, 255);
    set_fen(*b, "4k3/8/8/8/8/8/8/4K3 w - - 254 1");
    EXPECT_EQ(b->state->reversible, 254);
}

TEST(FenTest, CastlingFieldsAndKeys) {
    const char* fields[] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                            "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
    for (int rights = 0; rights < 16; rights++) {
        Board b;
        std::string fen = std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + fields[rights] + " - 0 1";
        set_fen(*b, fen.c_str());
        EXPECT_EQ(b->state->castling, rights) << fen;
        EXPECT_EQ(b->state->key, compute_key(*b));
        EXPECT_EQ(castling_from_field(fields[rights], std::strlen(fields[rights])), rights);
    }
    EXPECT_EQ(castling_from_field("kqKQ", 4), -1);
    EXPECT_EQ(castling_from_field("KQkqq", 5), -1);
}

TEST(FenTest, EnPassantKeptOnlyWhenACaptureIsPossible) {
    struct Case {
        const char* fen;
        int ep;
    } cases[] = {
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", E6}, // pawn on d5
        {"4k3/8/8/4pP2/8/8/8/4K3 w - e6 0 1", E6}, // pawn on f5
        {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", 0},   // nobody can take
        {"4k3/8/8/P6p/8/8/8/4K3 w - h6 0 1", 0},   // a5 is not beside h6 (no wrap)
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", H6},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", E3},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", E3},
        {"4k3/8/8/8/p6P/8/8/4K3 b - h3 0 1", 0},
        // A target on the wrong rank, or without the pawn that made the double
        // step, is dropped rather than handed to make_move.
        {"4k3/8/8/8/8/3P4/8/4K3 w - e4 0 1", 0},
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},
    };
    for (const Case& c : cases) {
        Board b;
        set_fen(*b, c.fen);
        EXPECT_EQ(b->state->ep_square, c.ep) << c.fen;
        EXPECT_EQ(b->state->key, compute_key(*b)) << c.fen;
        char why[128];
        EXPECT_TRUE(position_consistent(*b, why, sizeof why)) << c.fen << ": " << why;
    }
}

TEST(FenTest, BishopCodesFollowTheSquareColour) {
    Board b;
    set_fen(*b, "1bb1k3/8/8/8/8/8/8/BB2K3 w - - 0 1");
    EXPECT_EQ(b->board[A1], W_BISHOP_DARK);
    EXPECT_EQ(b->board[B1], W_BISHOP_LIGHT);
    EXPECT_EQ(b->board[B8], B_BISHOP_DARK);
    EXPECT_EQ(b->board[C8], B_BISHOP_LIGHT);
}

TEST(FenTest, PlacementCutShortLeavesTheRestEmpty) {
    // Squares not reached stay empty; the rest of a completed board is ignored.
    Board b;
    parse_fen_board(*b, "4k3/8/8");
    int pieces = 0;
    for (int s = 0; s < 64; s++) pieces += b->board[s] != 0;
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(b->board[E8], B_KING);
    parse_fen_board(*b, "4k3/8/8/8/8/8/8/4K3xyz");
    EXPECT_EQ(b->board[E1], W_KING);
}

struct ErrorCase {
    const char* fen;
    std::string output;
};

class FenErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FenErrorTest, PrintsTheMessageAndExitsWithCode1) {
    const ErrorCase& c = GetParam();
    EXPECT_EXIT(set_fen_to_stderr(c.fen), ::testing::ExitedWithCode(1), ::testing::Eq(c.output)) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FenErrorTest,
    ::testing::Values(
        // Placement.
        ErrorCase{"rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                  fen_err("FEN rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR col:4 tra:6 pez:120")},
        ErrorCase{"rnbqkbnrp/8/8/8/8/8/8/4K3 w - - 0 1",
                  fen_err("FEN rnbqkbnrp/8/8/8/8/8/8/4K3 col: 8 tra: 7 pez: 112")},
        ErrorCase{"45/8/8/8/8/8/8/4K3 w - - 0 1", fen_err("FEN 45/8/8/8/8/8/8/4K3 col: 9 tra: 7")},
        ErrorCase{"4k3/9/8/8/8/8/8/4K3 w - - 0 1", fen_err("FEN 4k3/9/8/8/8/8/8/4K3 col:0 tra:6 pez:57")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K2/8 w - - 0 1", fen_err("FEN 4k3/8/8/8/8/8/8/4K2/8 col: 0 tra: -1")},
        // Side, castling, en passant.
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 x - - 0 1", fen_err("FEN wb x")},
        ErrorCase{"r3k2r/8/8/8/8/8/8/R3K2R w kqKQ - 0 1", fen_err("FEN oo kqKQ")},
        ErrorCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkqq - 0 1", fen_err("FEN oo KQkqq")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w - e9 0 1", fen_err("FEN ep e9")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w - i3 0 1", fen_err("FEN ep i3")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w - e 0 1", fen_err("FEN ep e")},
        // A FEN that ends before a field gets that field's message.
        ErrorCase{"4k3/8/8/8/8/8/8/4K3", fen_err("FEN wb ")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w", fen_err("FEN oo ")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w -", fen_err("FEN ep ")},
        ErrorCase{"4k3/8/8/8/8/8/8/4K3 w - ", fen_err("FEN ep ")}));

// Each count test in turn. Every position also violates all the tests after
// its own, so the order of the tests is checked as well.
TEST(DeriveTest, EveryReasonInOrder) {
    struct Case {
        std::string fen, reason;
    } cases[] = {
        {fen_of("KKk"), "re bianco != 1"},
        {fen_of("k"), "re bianco != 1"},
        {fen_of("Kkk" + times(10, 'Q')), "re nero != 1"},
        {fen_of("K"), "re nero != 1"},
        {fen_of("Kk" + times(10, 'Q') + times(10, 'q')), "donna bianca > 9"},
        {fen_of("Kk" + times(10, 'q') + times(11, 'R')), "donna nera > 9"},
        {fen_of("Kk" + times(11, 'R') + times(11, 'r')), "torre bianco > 10"},
        {fen_of("Kk" + times(11, 'r') + times(10, 'L')), "torre nero > 10"},
        {fen_of("Kk" + times(10, 'L') + times(10, 'l')), "chiaro bianco > 9"},
        {fen_of("Kk" + times(10, 'l') + times(10, 'D')), "chiaro nero > 9"},
        {fen_of("Kk" + times(10, 'D') + times(10, 'd')), "scuro bianco > 9"},
        {fen_of("Kk" + times(10, 'd') + times(6, 'L') + times(5, 'D')), "scuro nero > 9"},
        {fen_of("Kk" + times(6, 'L') + times(5, 'D') + times(6, 'l') + times(5, 'd')), "alfiere bianco > 10"},
        {fen_of("Kk" + times(6, 'l') + times(5, 'd') + times(11, 'N')), "alfiere nero > 10"},
        {fen_of("Kk" + times(11, 'N') + times(11, 'n')), "cavallo bianco > 10"},
        {fen_of("Kk" + times(11, 'n') + times(9, 'P')), "cavallo nero > 10"},
        {fen_of("Kk" + times(9, 'P') + times(9, 'p')), "pedone bianco > 8"},
        {fen_of("Kk" + times(9, 'p') + times(8, 'P') + "QRRLDNNN"), "pedone nero > 8"},
        // Seventeen White men without any single excess.
        {fen_of("Kk" + times(8, 'P') + "QRRLDNNN" + times(8, 'p') + "qrrldnnn"), "pezzo bianco > 16"},
        {fen_of("Kk" + times(8, 'p') + "qrrldnnn"), "pezzo nero > 16"},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pedone traversa prima o ottava"},
        {"4k3/8/8/8/8/8/8/4K2p w - - 0 1", "pedone traversa prima o ottava"},
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "arrocco illegale"},
        {"r3k2r/8/8/8/8/8/8/R3K1R1 w K - 0 1", "arrocco illegale"},
        {"r3k2r/8/8/8/8/8/8/R4K1R w Q - 0 1", "arrocco illegale"},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w q - 0 1", "arrocco illegale"},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w k - 0 1", "arrocco illegale"},
        // The enemy king attacked by each kind of piece of the side to move.
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "bianco cattura re"},
        {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "nero catture re"},
        {"4k3/3P4/8/8/8/8/8/6K1 w - - 0 1", "bianco cattura re"},
        {"4k3/8/3N4/8/8/8/8/6K1 w - - 0 1", "bianco cattura re"},
        {"4k3/8/8/8/B7/8/8/6K1 w - - 0 1", "bianco cattura re"},
        {"4k3/8/8/7Q/8/8/8/6K1 w - - 0 1", "bianco cattura re"},
        {"Q3k3/8/8/8/8/8/8/6K1 w - - 0 1", "bianco cattura re"},
        {"8/8/8/8/8/8/3k4/4K3 b - - 0 1", "nero catture re"},
        {"4k3/8/8/8/8/8/8/4K2q b - - 0 1", "nero catture re"},
        {"4k3/8/8/8/8/8/5n2/7K b - - 0 1", "nero catture re"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(set_fen_to_stderr(c.fen), ::testing::ExitedWithCode(1), ::testing::Eq(pos_err(c.reason)))
            << c.fen;
}

TEST(DeriveTest, AcceptedPositions) {
    struct Case {
        std::string fen;
        bool unusual;
    } cases[] = {
        {START_FEN, false},
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", true}, // the limit is 9; the table counts one
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/Q3K3 b - - 0 1", false},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", false}, // White in check, White to move
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", false},
        // Near misses of a capture of the king: a blocked rook, a pawn in front
        // of the king, a pawn that attacks backwards, a knight a square off.
        {"4k3/4p3/8/8/8/8/8/4R1K1 w - - 0 1", false},
        {"4k3/4P3/8/8/8/8/8/6K1 w - - 0 1", false},
        {"8/8/3P4/4k3/8/8/8/6K1 w - - 0 1", false},
        {"4k3/8/8/3N4/8/8/8/6K1 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        Board b;
        position_valid = false;
        set_fen(*b, c.fen.c_str());
        EXPECT_TRUE(position_valid) << c.fen;
        EXPECT_EQ((b->state->material_index & MATERIAL_UNUSUAL) != 0, c.unusual) << c.fen;
        char why[128];
        EXPECT_TRUE(position_consistent(*b, why, sizeof why)) << c.fen << ": " << why;
    }
}

} // namespace
