// Static exchange test: each fixture is checked for the side to move and, on
// the colour-flipped mirror position, for the other side, so that a fault in
// either twin shows.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "movegen/see.h"
#include "support/engine_fixture.h"

namespace {

using Board = FenPosition;

// The colour-flipped, vertically mirrored FEN (placement, side, castling, ep).
std::string flip_fen(const std::string& fen) {
    size_t s1 = fen.find(' '), s2 = fen.find(' ', s1 + 1), s3 = fen.find(' ', s2 + 1),
           s4 = fen.find(' ', s3 + 1);
    std::string placement = fen.substr(0, s1), side = fen.substr(s1 + 1, s2 - s1 - 1),
                castle = fen.substr(s2 + 1, s3 - s2 - 1),
                ep = fen.substr(s3 + 1, s4 == std::string::npos ? std::string::npos : s4 - s3 - 1);
    std::string ranks[8];
    int r = 0;
    for (char c : placement) {
        if (c == '/')
            r++;
        else
            ranks[r] += char(std::isupper((unsigned char)c) ? std::tolower(c) : std::toupper(c));
    }
    std::string out;
    for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
    out += side == "w" ? " b " : " w ";
    std::string c2;
    for (char c : std::string("KQkq"))
        if (castle.find(char(std::isupper((unsigned char)c) ? std::tolower(c) : std::toupper(c))) !=
            std::string::npos)
            c2 += c;
    out += (c2.empty() ? "-" : c2) + " ";
    out += ep == "-" ? "-" : std::string{ep[0], char('1' + '8' - ep[1])};
    return out + " 0 1";
}

int mirror(int sq) { return sq ^ 56; }

bool see_side(const Position& pos, uint32_t m) {
    return pos.side == WHITE ? see_white(pos, m) : see_black(pos, m);
}

struct SeeCase {
    const char* name;
    const char* fen;
    const char* move;
    bool expected;
};

void check(const SeeCase& c) {
    Board b(c.fen);
    const uint32_t m = move_of(c.move);
    EXPECT_EQ(see_side(*b.pos, m), c.expected) << c.name << ": " << c.fen << " " << c.move;
    const std::string flipped = flip_fen(c.fen);
    Board f(flipped);
    const uint32_t fm = make_move_code(mirror(move_from(m)), mirror(move_to(m)));
    EXPECT_EQ(see_side(*f.pos, fm), c.expected) << c.name << " (mirrored): " << flipped;
}

TEST(SeeTest, FlipFenMirrorsTheBoard) {
    EXPECT_EQ(flip_fen("4k3/8/8/3pP3/8/8/8/R3K3 w Qk d6 0 1"), "r3k3/8/8/8/3Pp3/8/8/4K3 b Kq d3 0 1");
}

TEST(SeeTest, EarlyExitsAndPlainExchanges) {
    const SeeCase cases[] = {
        {"queen takes pawn defended by a pawn", "4k3/8/3p4/4p3/8/8/8/4QK2 w - - 0 1", "e1e5", false},
        {"queen takes undefended pawn", "4k3/8/8/4p3/8/8/8/4QK2 w - - 0 1", "e1e5", true},
        {"rook takes knight defended by a bishop", "4k3/8/2b5/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", false},
        {"rook takes pawn defended by a bishop", "4k3/8/2b5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", false},
        {"rook takes pawn defended by a knight", "4k3/8/2n5/8/3p4/8/8/3RK3 w - - 0 1", "d1d4", false},
        {"knight takes pawn defended by a bishop, supported", "4k3/8/2b5/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5",
         true},
        {"pawn step onto a square a pawn attacks, defended", "4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", "d4d5",
         true},
        {"pawn step onto a square a pawn attacks, undefended", "4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1", "d4d5",
         false},
    };
    for (const SeeCase& c : cases) check(c);
}

TEST(SeeTest, XRays) {
    const SeeCase cases[] = {
        {"second rook behind the mover", "4k3/8/2b5/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", true},
        {"queen behind a bishop on the diagonal", "4k3/8/5n2/3p4/8/8/6B1/4K2Q w - - 0 1", "g2d5", true},
        {"bishop without the queen behind", "4k3/8/5n2/3p4/8/8/6B1/4K3 w - - 0 1", "g2d5", false},
        {"queen behind the rook on the file", "3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", true},
        {"rook without the queen behind", "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5", false},
        {"defender's rook behind its rook", "3rk3/3r4/8/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", false},
        {"three rooks against two", "3rk3/3r4/8/3n4/8/3R4/3R4/3RK3 w - - 0 1", "d3d5", true},
        // Bg4 Rxg4 Rxg4 Rxg4: the rook on d4, uncovered by Black's first
        // recapture and spent at once, must not come back when the rook on b4
        // looks along the rank through d4.
        {"a piece uncovered and spent in one round is not counted twice",
         "4k3/8/8/8/1r1Rr3/7B/8/7K w - - 0 1", "h3g4", false},
        // The bishop behind the recapturing pawn is not looked for.
        {"no x-ray behind a recapturing pawn", "4k3/1b6/2p5/8/3PP3/8/8/4K3 w - - 0 1", "d4d5", true},
    };
    for (const SeeCase& c : cases) check(c);
}

TEST(SeeTest, PinnedDefenders) {
    const SeeCase cases[] = {
        // The bishop on c6 is pinned along the a4-e8 diagonal, which does not
        // run through d5, so it cannot recapture.
        {"defender pinned off the line", "4k3/8/2b5/3n4/B7/8/8/3RK3 w - - 0 1", "d1d5", true},
        // The rook on e7 is pinned along the e-file and recaptures along it.
        {"defender pinned along the line through t", "4k3/4r3/8/8/8/8/7Q/4R1K1 w - - 0 1", "h2e5", false},
        // The queen on b5 pins the bishop but leaves the pin line to f5.
        {"defender pinned by the moving piece", "4k3/3b4/8/1Q6/8/8/8/4K3 w - - 0 1", "b5f5", false},
        {"pinned knight cannot recapture", "4k3/8/4n3/8/8/8/8/2B1R1K1 w - - 0 1", "c1g5", true},
        {"the same knight unpinned", "4k3/8/4n3/8/8/8/8/2B2RK1 w - - 0 1", "c1g5", false},
    };
    for (const SeeCase& c : cases) check(c);
}

TEST(SeeTest, Kings) {
    const SeeCase cases[] = {
        {"king takes a defended pawn", "4k3/8/8/8/2p5/3p4/4K3/8 w - - 0 1", "e2d3", false},
        {"king takes an undefended pawn", "4k3/8/8/8/8/3p4/4K3/8 w - - 0 1", "e2d3", true},
        {"king takes a rook defended by a bishop", "4k3/8/8/5b2/8/3r4/4K3/8 w - - 0 1", "e2d3", false},
        {"defender's king recaptures an unprotected rook", "3k4/4p3/8/8/8/8/8/4R1K1 w - - 0 1", "e1e7",
         false},
        {"defender's king cannot take a protected rook", "3k4/4p3/8/8/1B6/8/8/4R1K1 w - - 0 1", "e1e7", true},
        {"defender's king cannot step next to the mover's king", "3k4/4p3/5K2/8/8/8/8/4R3 w - - 0 1", "e1e7",
         true},
        {"king takes a pawn defended from afar", "3rk3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", false},
        {"mover's king recaptures when nothing is left", "3rk3/8/8/3p4/4K3/2N5/8/8 w - - 0 1", "c3d5", true},
        {"mover's king cannot recapture a defended attacker", "3rk3/1b6/8/3p4/4K3/2N5/8/8 w - - 0 1", "c3d5",
         false},
    };
    for (const SeeCase& c : cases) check(c);
}

TEST(SeeTest, PromotionsAndEnPassant) {
    // The exchange counts only the pawn: a queen promotion stands when the
    // square is held.
    Board held("r6k/4P3/8/8/8/8/8/4RK2 w - - 0 1");
    EXPECT_TRUE(see_white(*held.pos, move_of("e7e8", MOVE_PROMO_Q)));
    Board lost("r6k/4P3/8/8/8/8/8/5K2 w - - 0 1");
    EXPECT_FALSE(see_white(*lost.pos, move_of("e7e8", MOVE_PROMO_Q)));
    Board lost_black(flip_fen("r6k/4P3/8/8/8/8/8/5K2 w - - 0 1"));
    EXPECT_FALSE(see_black(*lost_black.pos, make_move_code(E2, E1, MOVE_PROMO_Q)));

    // En passant takes an empty square (value 0).
    Board ep_defended("4k3/4p3/8/3pP3/8/8/8/4K3 w - d6 0 1");
    ASSERT_EQ(ep_defended.pos->state->ep_square, D6);
    EXPECT_FALSE(see_white(*ep_defended.pos, move_of("e5d6", MOVE_EP)));
    Board ep_free("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_TRUE(see_white(*ep_free.pos, move_of("e5d6", MOVE_EP)));
    Board ep_black(flip_fen("4k3/4p3/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    ASSERT_EQ(ep_black.pos->state->ep_square, D3);
    EXPECT_FALSE(see_black(*ep_black.pos, make_move_code(E4, D3, MOVE_EP)));
}

TEST(SeeTest, LeavesThePositionUnchanged) {
    Board b("3rk3/3r4/8/3n4/8/8/3R4/3RK3 w - - 0 1");
    Position before = *b.pos;
    PositionState st = *b.pos->state;
    see_white(*b.pos, move_of("d2d5"));
    EXPECT_EQ(std::memcmp(&before, b.pos.get(), sizeof(Position)), 0);
    EXPECT_EQ(std::memcmp(&st, b.pos->state, sizeof(PositionState)), 0);
}

} // namespace
