// Piece activity, king safety and passed-pawn terms, one step of the full
// evaluation at a time, on small positions scored by hand.
#include <gtest/gtest.h>

#include "board/tables.h"
#include "eval/activity.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval_test_util.h"

namespace {

// The state of a full evaluation after its piece walks, seeded the way
// evaluate seeds it, with the accumulator starting at 0.
struct Walked {
    EvalPosition ep;
    PawnHashEntry entry;
    EvalContext ctx;
    int32_t white_walk = 0, black_walk = 0;

    explicit Walked(const std::string& fen) : ep(fen) {
        Position& pos = *ep;
        material_lookup(pos);
        evaluate_pawns(pos, entry);
        const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
        const int wk = pos.white_king_sq, bk = pos.black_king_sq;
        ctx = EvalContext{};
        ctx.pawns = &entry;
        ctx.pawn_attacks[WHITE] = ctx.attacks[WHITE] = white_pawn_attack_set(wp);
        ctx.pawn_attacks[BLACK] = ctx.attacks[BLACK] = black_pawn_attack_set(bp);
        ctx.checkers[WHITE] = wp & BLACK_PAWN_ATTACKS[bk];
        ctx.checkers[BLACK] = bp & WHITE_PAWN_ATTACKS[wk];
        ctx.king_attackers[WHITE] = (ctx.pawn_attacks[WHITE] & KING_ATTACKS[bk]) ? 1 : 0;
        ctx.king_attackers[BLACK] = (ctx.pawn_attacks[BLACK] & KING_ATTACKS[wk]) ? 1 : 0;
        evaluate_pieces_white(pos, ctx);
        white_walk = ctx.score;
        evaluate_pieces_black(pos, ctx);
        black_walk = ctx.score - white_walk;
        ctx.attacks[WHITE] |= KING_ATTACKS[wk];
        ctx.attacks[BLACK] |= KING_ATTACKS[bk];
        ctx.score = 0;
    }
    int32_t king_safety() {
        ctx.score = 0;
        evaluate_king_safety(*ep, ctx);
        return ctx.score;
    }
    int32_t passed() {
        ctx.score = 0;
        evaluate_passed_pawns(*ep, ctx);
        return ctx.score;
    }
};

TEST(Activity, RookOnOpenFile) {
    // Ra1: 11 squares (3 + mobility 22/33), the king zone of e1 (d1: 3/1),
    // open file 23/16.
    Walked w("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(w.white_walk, make_score(48, 50));
    // The Black king on the file adds (15, 0); the rook's line to the king
    // enters the blockers (empty squares a2-a7, no pin bonus) and the checkers.
    Walked k("k7/8/8/8/8/8/8/R3K3 b - - 0 1");
    EXPECT_EQ(k.white_walk, make_score(63, 50));
    EXPECT_EQ(k.ctx.blockers[WHITE], RAY_NORTH[A1] & ~bit(A8));
    EXPECT_EQ(k.ctx.checkers[WHITE], bit(A1));
    EXPECT_EQ(k.ctx.king_attackers[WHITE], 1);
    EXPECT_EQ(k.ctx.king_weight[WHITE], 25);
}

TEST(Activity, KnightOutpost) {
    // Ne5 defended by d4, attacking f7 next to the king on g8: forward
    // mobility 4 x (6, 8) and the outpost (11, 13) + (3, 3).
    Walked w("6k1/8/8/4N3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(w.white_walk, make_score(24 + 14, 32 + 16));
    EXPECT_EQ(w.ctx.king_weight[WHITE], 15);
}

TEST(Activity, TrappedBishopAndMirror) {
    // Ba7 against b6 + c7: forward mobility b8 (5, 5), pawn colour
    // -(0 + 4 / 2), trapped -(80, 80); b6 is defended, so no target bonus.
    Walked w("4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(w.white_walk, make_score(-77, -77));
    Walked m("4k3/8/8/8/8/1P6/b1P5/4K3 b - - 0 1");
    EXPECT_EQ(m.black_walk, make_score(77, 77));
}

TEST(Activity, QueenAndRookOnSeventh) {
    // Qa7 (15 squares, 13 for mobility, the zone of g1 through f2) gets
    // (15, 40) for the rook beside it; Rb7 (14 squares, open file) gets
    // (20, 50) for the queen, and bears on the Black king zone.
    Walked w("6k1/QR6/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(w.white_walk, make_score(5 + 26 + 15 + 28 + 23 + 20, 2 + 26 + 40 + 42 + 16 + 50));
    EXPECT_EQ(w.ctx.king_attackers[WHITE], 1);
    EXPECT_EQ(w.ctx.king_weight[WHITE], 25);
}

TEST(KingSafety, RookShutIn) {
    // White Kg1/Rh1 with the h-pawn on h2: (-50, 0); on h3: (-40, 0); none: 0.
    // Black has no queen and no piece, so its danger term is 0; White's rook
    // alone (k = 1) scales Black's shelter by 1/8.
    const char* fens[] = {"4k3/8/8/8/8/8/7P/6KR w - - 0 1", "4k3/8/8/8/8/7P/8/6KR w - - 0 1",
                          "4k3/8/8/8/8/8/8/6KR w - - 0 1"};
    const int expected[] = {-50, -40, 0};
    for (int i = 0; i < 3; i++) {
        Walked w(fens[i]);
        const int black_danger = (0 + score_opening(w.entry.black_shelter)) / 8;
        EXPECT_EQ(w.king_safety(), make_score(expected[i] + black_danger, 0)) << fens[i];
    }
}

TEST(KingSafety, AttackerFactor) {
    // Queen and rook on the zone of g8 plus a pawn attacking it: n = 3,
    // w = 65, factor 9, D = 73.
    Walked w("6k1/5Q2/7P/8/8/8/8/5RK1 b - - 0 1");
    EXPECT_EQ(w.ctx.king_attackers[WHITE], 3);
    EXPECT_EQ(w.ctx.king_weight[WHITE], 65);
}

TEST(Passed, PathTerms) {
    // e7 with e8 free and uncontrolled: (5, 10) + (5, 10) + (25, 50) + (20, 40).
    Walked w("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(w.passed(), make_score(55, 110));
    // Rook ending with the own rook in front: -(100, 100), no free-square and
    // no own-piece bonus.
    Walked r("4R3/4P3/k7/8/8/8/r7/4K3 w - - 0 1");
    EXPECT_EQ(r.passed(), make_score(-100 + 25 + 20, -100 + 50 + 40));
    // Mirror for Black.
    Walked b("4k3/8/8/8/8/8/4p3/K7 b - - 0 1");
    EXPECT_EQ(b.passed(), -make_score(55, 110));
    // A pawn on its third rank or lower gets nothing.
    Walked low("k7/8/8/8/8/4P3/8/4K3 w - - 0 1");
    EXPECT_EQ(low.passed(), 0);
}

} // namespace
