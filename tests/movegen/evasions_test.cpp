// The evasion generator: exact write order and keys, double check, the king's
// squares along and behind a checking line, en passant of a checking pawn,
// pinned interpositions, promotions, the capture-only mask, and agreement with
// the capture and quiet generators on the legal moves of positions in check.
#include <gtest/gtest.h>

#include "movegen_test_util.h"

namespace {

constexpr Bitboard ALL = ~0ULL;

std::vector<std::string> evasions(const Position& pos, Bitboard mask) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_evasions_white(pos, list, mask) : gen_evasions_black(pos, list, mask);
    EXPECT_EQ(*end, 0u);
    return described(list, end);
}

Bitboard enemy_of(const Position& pos) {
    return pos.piece_bb[pos.side == WHITE ? BLACK_PIECES : WHITE_PIECES];
}

using V = std::vector<std::string>;

// Bishop b4 checks e1 over c3 and d2: king steps (d2 stays off, being on the
// line), the pawn capture, a pawn step, knight, rook and queen moves.
const char* const SINGLE_CHECK = "7k/1R6/8/8/1b6/P2Q4/2P4r/1N2Kn2 w - - 0 1";

TEST(Evasions, WriteOrderAndKeys) {
    GenPosition pos(SINGLE_CHECK);
    EXPECT_EQ(evasions(*pos, ALL),
              (V{keyed("e1d1", 0x07), keyed("e1f1", 0xB3), keyed("a3b4", 0xC0, 2),
                 keyed("c2c3", 0x06, 0, true), keyed("b1d2", 0x05, 0, true), keyed("b1c3", 0x05, 0, true),
                 keyed("b7b4", 0xBD, 0), keyed("d3d2", 0x02, 0, true), keyed("d3c3", 0x02, 0, true)}));
    // Capturing evasions only.
    EXPECT_EQ(evasions(*pos, enemy_of(*pos)),
              (V{keyed("e1f1", 0xB3), keyed("a3b4", 0xC0, 2), keyed("b7b4", 0xBD, 0)}));
}

TEST(Evasions, PromotionsInCheck) {
    // Rook h8 checks a8 along the rank: pawn g7 takes it with all four
    // promotions, e7 and g7 interpose with all four; under-promotions key 0.
    GenPosition pos("K6r/4P1P1/8/8/8/8/8/7k w - - 0 1");
    EXPECT_EQ(evasions(*pos, ALL),
              (V{keyed("a8a7", 0x07), keyed("a8b7", 0x07), keyed("g7h8q", 0xE8, 2), keyed("g7h8n", 0),
                 keyed("g7h8r", 0), keyed("g7h8b", 0), keyed("e7e8q", 0x06, 0, true), keyed("e7e8n", 0),
                 keyed("e7e8r", 0), keyed("e7e8b", 0), keyed("g7g8q", 0x06, 0, true), keyed("g7g8n", 0),
                 keyed("g7g8r", 0), keyed("g7g8b", 0)}));
}

TEST(Evasions, BlackMirrorsWhite) {
    for (const char* fen : {SINGLE_CHECK, "K6r/4P1P1/8/8/8/8/8/7k w - - 0 1",
                            "4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1", "4r2k/8/8/8/8/5p2/4K3/8 w - - 0 1",
                            "k7/8/8/8/1q6/8/P1P5/4K3 w - - 0 1", "k7/8/8/8/r3K3/8/1PPP4/8 w - - 0 1"}) {
        GenPosition white(fen), black(mirror_fen(fen));
        MoveEntry wl[256], bl[256];
        MoveEntry* we = gen_evasions_white(*white, wl, ALL);
        MoveEntry* be = gen_evasions_black(*black, bl, ALL);
        EXPECT_EQ(mirrored_sorted(bl, be), sorted(described(wl, we))) << fen;
    }
}

TEST(Evasions, DoubleCheckOnlyMovesTheKing) {
    // Knight d3 and rook e8: the bishop could take the knight, but only king
    // steps count; e2 stays on the rook's line, f2 is covered by the knight.
    GenPosition pos("4r2k/8/8/8/8/3n4/8/1B2K3 w - - 0 1");
    EXPECT_EQ(evasions(*pos, ALL), (V{keyed("e1d1", 0x07), keyed("e1f1", 0x07), keyed("e1d2", 0x07)}));
    EXPECT_EQ(evasions(*pos, enemy_of(*pos)), (V{}));
    // Pawn f3 and rook e8: the pawn has no line, the rook's file is closed both
    // ways, the pawn may be taken.
    GenPosition pawn("4r2k/8/8/8/8/5p2/4K3/8 w - - 0 1");
    EXPECT_EQ(evasions(*pawn, ALL), (V{keyed("e2d1", 0x07), keyed("e2f1", 0x07), keyed("e2d2", 0x07),
                                       keyed("e2f2", 0x07), keyed("e2d3", 0x07), keyed("e2f3", 0xAB)}));
}

TEST(Evasions, KingSquaresAroundTheCheckingLine) {
    // A rook checking along the rank from a distance: f1 behind the king is off
    // limits although the attack set does not show it.
    GenPosition far("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    EXPECT_EQ(evasions(*far, ALL), (V{keyed("e1d2", 0x07), keyed("e1e2", 0x07), keyed("e1f2", 0x07)}));
    // An adjacent undefended checker may be taken; a defended one may not.
    GenPosition near("4k3/8/8/8/8/8/8/3rK3 w - - 0 1");
    EXPECT_EQ(evasions(*near, ALL), (V{keyed("e1d1", 0xC3), keyed("e1e2", 0x07), keyed("e1f2", 0x07)}));
    GenPosition defended("3rk3/8/8/8/8/8/8/3rK3 w - - 0 1");
    EXPECT_EQ(evasions(*defended, ALL), (V{keyed("e1e2", 0x07), keyed("e1f2", 0x07)}));
    // A pawn checker casts no line: f3, diagonally behind the king, stays.
    GenPosition pawn("4k3/8/8/3p4/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(evasions(*pawn, ALL),
              (V{keyed("e4d3", 0x07), keyed("e4e3", 0x07), keyed("e4f3", 0x07), keyed("e4d4", 0x07),
                 keyed("e4f4", 0x07), keyed("e4d5", 0xAB), keyed("e4e5", 0x07), keyed("e4f5", 0x07)}));
}

TEST(Evasions, EnPassantTakesTheCheckingPawn) {
    GenPosition pos("4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1");
    EXPECT_EQ(evasions(*pos, enemy_of(*pos)),
              (V{keyed("e4d5", 0xAB), keyed("c5d6", 0xB0, 1), keyed("e5d6", 0xB0, 1)}));
    GenPosition black(mirror_fen("4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1"));
    EXPECT_EQ(evasions(*black, enemy_of(*black)),
              (V{keyed("e5d4", 0xAB), keyed("c4d3", 0xB0, 1), keyed("e4d3", 0xB0, 1)}));
}

TEST(Evasions, EnPassantThatDoesNotMeetTheCheckIsLeftOut) {
    // exd6 is playable in the position but does nothing against the rook on a1.
    GenPosition pos("4k3/8/8/3pP3/8/8/8/r3K3 w - d6 0 1");
    EXPECT_EQ(evasions(*pos, ALL), (V{keyed("e1d2", 0x07), keyed("e1e2", 0x07), keyed("e1f2", 0x07)}));
    GenPosition black(mirror_fen("4k3/8/8/3pP3/8/8/8/r3K3 w - d6 0 1"));
    EXPECT_EQ(evasions(*black, ALL), (V{keyed("e8d7", 0x07), keyed("e8e7", 0x07), keyed("e8f7", 0x07)}));
}

TEST(Evasions, PinnedInterpositionIsWritten) {
    // The bishop on d2 is pinned by a5 and still interposes on e3.
    GenPosition pos("k3r3/8/8/b7/8/8/3B4/4K3 w - - 0 1");
    EXPECT_EQ(evasions(*pos, ALL), (V{keyed("e1d1", 0x07), keyed("e1f1", 0x07), keyed("e1f2", 0x07),
                                      keyed("d2e3", 0x04, 0, true)}));
}

TEST(Evasions, PawnStepsAndDoubleSteps) {
    // Queen b4 checks e1 over c3 and d2: c2-c3 steps in, a2 cannot help.
    GenPosition pos("k7/8/8/8/1q6/8/P1P5/4K3 w - - 0 1");
    EXPECT_EQ(evasions(*pos, ALL), (V{keyed("e1d1", 0x07), keyed("e1f1", 0x07), keyed("e1e2", 0x07),
                                      keyed("e1f2", 0x07), keyed("c2c3", 0x06, 0, true)}));
    // Rook a4 checks e4 along the rank: double steps b2-b4, c2-c4, d2-d4 block.
    GenPosition dbl("k7/8/8/8/r3K3/8/1PPP4/8 w - - 0 1");
    EXPECT_EQ(evasions(*dbl, ALL),
              (V{keyed("e4d3", 0x07), keyed("e4e3", 0x07), keyed("e4f3", 0x07), keyed("e4d5", 0x07),
                 keyed("e4e5", 0x07), keyed("e4f5", 0x07), keyed("b2b4", 0x06, 0, true),
                 keyed("c2c4", 0x06, 0, true), keyed("d2d4", 0x06, 0, true)}));
}

// In check, the legal moves from the evasions are exactly the legal moves from
// captures and quiet moves (castling aside, which the quiet generator does not
// test against check); the capture-only mask keeps exactly the captures; bit 15
// marks the non-capturing evasions by pieces other than the king.
TEST(Evasions, AgreeWithTheOtherGeneratorsInCheck) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    int in_check = 0;
    uint32_t seed = 31;
    for (const char* fen : starts) {
        random_playouts(fen, 25, 120, seed++, [&](Position& pos) {
            const Bitboard checkers =
                pos.side == WHITE ? pos.state->white_king_checkers : pos.state->black_king_checkers;
            if (!checkers) return;
            in_check++;
            const Bitboard enemy = enemy_of(pos);
            MoveEntry ev[256], other[512], caps[256];
            MoveEntry* ev_end =
                pos.side == WHITE ? gen_evasions_white(pos, ev, ALL) : gen_evasions_black(pos, ev, ALL);
            MoveEntry* caps_end = pos.side == WHITE ? gen_evasions_white(pos, caps, enemy)
                                                    : gen_evasions_black(pos, caps, enemy);
            MoveEntry* mid = pos.side == WHITE ? gen_captures_white(pos, other, enemy)
                                               : gen_captures_black(pos, other, enemy);
            MoveEntry* other_end = pos.side == WHITE ? gen_quiet_white(pos, mid) : gen_quiet_black(pos, mid);

            auto legal = [&](MoveEntry* b, MoveEntry* e) {
                std::vector<Move> out;
                for (; b < e; b++) {
                    const Move m = Move(*b & MOVE_MASK);
                    if (move_kind(m) == MOVE_CASTLE) continue;
                    if (make_and_test(pos, m)) out.push_back(m);
                    unmake(pos, m);
                }
                std::sort(out.begin(), out.end());
                return out;
            };
            const std::vector<Move> a = legal(ev, ev_end), b = legal(other, other_end);
            EXPECT_EQ(a, b);
            EXPECT_TRUE(std::adjacent_find(a.begin(), a.end()) == a.end());

            std::vector<MoveEntry> captures_only;
            for (MoveEntry* e = ev; e < ev_end; e++) {
                const bool capture = (enemy & bit(move_to(*e))) || move_kind(*e) == MOVE_EP;
                if (capture) captures_only.push_back(*e);
                const bool king =
                    move_from(*e) == (pos.side == WHITE ? pos.white_king_sq : pos.black_king_sq);
                const bool under = is_promotion(*e) && move_kind(*e) != MOVE_PROMO_Q;
                EXPECT_EQ((*e & 0x8000) != 0, !capture && !king && !under) << move_text(*e);
                EXPECT_EQ(*e >> 24 <= 0x07, !capture || under) << move_text(*e);
            }
            EXPECT_EQ(std::vector<MoveEntry>(caps, caps_end), captures_only);
        });
    }
    EXPECT_GT(in_check, 150);
}

} // namespace
