// The whole evaluation: fixed check values, the special endings, the cache and
// the lazy exit, and colour symmetry on positions from random playouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/make_move.h"
#include "eval/attack_maps.h"
#include "eval/endings.h"
#include "eval/kpk.h"
#include "eval_test_util.h"
#include "movegen/movegen_test_util.h"

namespace {

struct FenValue {
    const char* fen;
    int eval;
};

// Whole-evaluation check values (whole window, no move, empty caches).
TEST(Evaluate, CheckValues) {
    const FenValue cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -34},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1", -36},
        {"r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 1", 11},
        {"8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 1", 6},
    };
    for (const FenValue& c : cases) EXPECT_EQ(fresh_eval(c.fen), c.eval) << c.fen;
}

TEST(Evaluate, StartPositionFields) {
    EvalPosition ep(START_FEN);
    fresh_eval(*ep);
    EXPECT_EQ(ep->state->eval_positional, 0);
    EXPECT_EQ(ep->state->lazy_count, 0);
    EXPECT_EQ(ep->state->white_attacks, 0x0000000000ffff7eULL);
}

TEST(Evaluate, PositionalPartAfterE4) {
    EvalPosition ep("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(fresh_eval(*ep), -34);
    EXPECT_EQ(ep->state->eval_positional, 34);
}

// King and pawn endings, with the exact KPK table and the rook-pawn draws.
TEST(Evaluate, PawnEndings) {
    const FenValue cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 585},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -585},
        {"4k3/8/8/4K3/4P3/8/8/8 w - - 0 1", 518},
        {"4k3/8/8/4K3/4P3/8/8/8 b - - 0 1", 0},
        {"8/8/8/8/8/3k4/3p4/3K4 w - - 0 1", 0},
        {"8/8/8/4k3/p7/8/8/K7 w - - 0 1", 0},
        {"8/8/8/4k3/p7/8/8/K7 b - - 0 1", 0},
        {"7k/8/8/4K3/7P/8/8/8 w - - 0 1", 0},
        // Two pawns: no single-pawn class, the ordinary score stands.
        {"8/8/8/1k6/8/8/P6P/7K w - - 0 1", 367},
    };
    for (const FenValue& c : cases) { EXPECT_EQ(fresh_eval(c.fen), c.eval) << c.fen; }
    EvalPosition ep("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    fresh_eval(*ep);
    EXPECT_EQ(ep->state->lazy_count, 1);
    EXPECT_EQ(ep->state->eval_positional, 0);
}

// A few classic KPK results straight from the tables (pawn side to move unless
// stated).
TEST(Kpk, ClassicPositions) {
    init_engine_tables();
    // King in front of the pawn on the sixth rank wins whoever moves.
    EXPECT_TRUE(kpk_win(true, E6, E8, E5));
    EXPECT_TRUE(kpk_win(false, E6, E8, E5));
    // Opposition: Ke5/e4 against Ke8 wins only with the attacker to move.
    EXPECT_TRUE(kpk_win(true, E5, E8, E4));
    EXPECT_FALSE(kpk_win(false, E5, E8, E4));
    // Rook pawn with the defender in the corner is a draw.
    EXPECT_FALSE(kpk_win(true, G6, H8, H5));
    // A pawn that simply runs: the defending king is too far away.
    EXPECT_TRUE(kpk_win(true, A1, H8, A5));
    // Stalemate: Ke6, pawn e7, defender on e8 to move.
    EXPECT_FALSE(kpk_win(false, E6, E8, E7));
    // Every table byte uses only the eight file bits of real pawn files.
    int wins = 0;
    for (int i = 0; i < KPK_SIZE; i++) wins += __builtin_popcount(kpk_attacker_to_move[i]);
    EXPECT_GT(wins, 100000);
}

// Lone minor draws and the stalemate guard.
TEST(Evaluate, DrawRules) {
    const FenValue draws[] = {
        {"k7/P7/8/8/8/8/8/4K1N1 w - - 0 1", 0},  {"k7/P7/8/8/8/8/8/4K1N1 b - - 0 1", 0},
        {"1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1", 0}, {"7k/8/8/7P/8/8/8/4KB2 w - - 0 1", 0},
        {"8/8/8/8/8/8/p7/K3kn2 b - - 0 1", 0},   {"k7/8/8/8/8/7p/5q1P/7K w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", 0},
    };
    for (const FenValue& c : draws) EXPECT_EQ(fresh_eval(c.fen), c.eval) << c.fen;
    // The normal score stands once the defending king is away from the corner,
    // the bishop controls the corner, or the stalemated side is not to move.
    EXPECT_GT(fresh_eval("2k5/P7/8/8/8/8/8/4K1N1 w - - 0 1"), 100);
    EXPECT_GT(fresh_eval("7k/8/8/7P/8/8/8/2B1K3 w - - 0 1"), 100);
    EXPECT_GT(fresh_eval("k7/8/8/8/8/7p/5q1P/7K b - - 0 1"), 500);
}

TEST(Evaluate, ReversibleDamping) {
    const std::string base = "r2q1rk1/pp2bppp/2n1p3/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - ";
    const int v0 = fresh_eval(base + "0 1");
    ASSERT_GT(v0, 200);
    EXPECT_EQ(fresh_eval(base + "50 1"), v0);
    EXPECT_EQ(fresh_eval(base + "51 1"), 63 * v0 / 64);
    EXPECT_EQ(fresh_eval(base + "99 1"), 15 * v0 / 64);
}

// KBNK: the lone king is driven to a corner of the bishop's colour.
TEST(Evaluate, KbnkCorner) {
    const int right_corner = fresh_eval("2BN4/8/4K3/8/8/8/8/7k w - - 0 1");
    const int wrong_corner = fresh_eval("2BN4/8/4K3/8/8/8/8/k7 w - - 0 1");
    EXPECT_EQ(right_corner - wrong_corner, 140);
    // Mirror: Black's light-square bishop drives the White king towards a8/h1.
    const int black_right = fresh_eval("7K/8/8/8/8/4k3/8/2bn4 b - - 0 1");
    const int black_wrong = fresh_eval("K7/8/8/8/8/4k3/8/2bn4 b - - 0 1");
    EXPECT_EQ(black_right - black_wrong, 140);
}

// The cache returns a stored value whatever the previous record holds; a window
// that excludes the estimate takes the lazy exit.
TEST(Evaluate, CacheAndLazyExit) {
    EvalPosition ep(START_FEN);
    Position& pos = *ep;
    eval_cache_clear();
    pawn_hash_clear();
    evaluate(pos);
    ASSERT_EQ(pos.state->eval, 0);

    const Move e4 = make_move_code(E2, E4);
    make_move_white(pos, e4);
    // Black to move: the estimate is M + previous positional + the pawn's
    // piece-square change (opening half at full phase: 4 - 2).
    evaluate(pos, 5000, 5001, e4);
    EXPECT_EQ(pos.state->lazy_count, 1);
    EXPECT_EQ(pos.state->eval_positional, 2);
    EXPECT_EQ(pos.state->eval, -2);
    EXPECT_NE(pos.state->white_attacks & bit(D5), 0u);

    // Next ply (estimate 0, White to move): a window from 10 would exclude it,
    // but after one lazy exit the margin is 16, so the full evaluation runs.
    const Move e5 = make_move_code(E7, E5);
    make_move_black(pos, e5);
    evaluate(pos, 10, 1000, e5);
    EXPECT_EQ(pos.state->lazy_count, 0);
    const int full = pos.state->eval;

    // Cached: same value, lazy count 0, whatever the previous record says.
    (pos.state - 1)->lazy_count = 7;
    (pos.state - 1)->eval_positional = 999;
    evaluate(pos, 20000, 20001, e5);
    EXPECT_EQ(pos.state->eval, full);
    EXPECT_EQ(pos.state->lazy_count, 0);
    EXPECT_EQ(pos.state->eval_positional, full);
    unmake_move_black(pos, e5);
    unmake_move_white(pos, e4);
}

TEST(Evaluate, GainLearnsQuietMoves) {
    EvalPosition ep(START_FEN);
    Position& pos = *ep;
    clear_gain();
    eval_cache_clear();
    evaluate(pos);
    const Move nf3 = make_move_code(G1, F3);
    make_move_white(pos, nf3);
    evaluate(pos, EVAL_WINDOW_MIN, EVAL_WINDOW_MAX, nf3);
    const int g = pos.state->eval_positional - (pos.state - 1)->eval_positional;
    EXPECT_EQ(thread_tables[1].gain[W_KNIGHT][nf3 & 0xfff], g < 0 ? -1 : g);
    unmake_move_white(pos, nf3);
}

// The colour-flipped mirror image evaluates the same from the side to move.
TEST(Evaluate, ColourSymmetry) {
    const char* starts[] = {
        START_FEN,
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/pp3ppp/8/8/8/8/PPP2PPP/4K3 w - - 0 1",
    };
    std::vector<std::string> fens;
    uint32_t seed = 7;
    for (const char* s : starts) {
        random_playouts(s, 3, 40, seed++, [&](Position& pos) { fens.push_back(fen_of(pos, false)); });
    }
    ASSERT_GE(fens.size(), 300u);
    int compared = 0;
    for (const std::string& fen : fens) {
        EvalPosition a(fen);
        EvalPosition b(fen_of(*a, true));
        const MaterialScore ma = material_lookup(*a), mb = material_lookup(*b);
        if (ma.value != -mb.value || ma.scale != mb.scale) continue; // asymmetric material rows
        const int va = fresh_eval(*a), vb = fresh_eval(*b);
        EXPECT_EQ(va, vb) << fen << "  /  " << fen_of(*a, true);
        EXPECT_EQ(a->state->eval_positional, -b->state->eval_positional) << fen;
        compared++;

        // The maps of the full evaluation against compute_attack_maps: the
        // same attacks and checkers; the full evaluation's blockers also hold
        // the lines of sliders that give check.
        const PositionState full = *a->state;
        compute_attack_maps(*a);
        const PositionState* st = a->state;
        EXPECT_EQ(full.white_attacks, st->white_attacks) << fen;
        EXPECT_EQ(full.black_attacks, st->black_attacks) << fen;
        EXPECT_EQ(full.white_king_checkers, st->white_king_checkers) << fen;
        EXPECT_EQ(full.black_king_checkers, st->black_king_checkers) << fen;
        EXPECT_EQ(st->white_king_blockers & ~full.white_king_blockers, 0u) << fen;
        EXPECT_EQ(st->black_king_blockers & ~full.black_king_blockers, 0u) << fen;
        if (!st->white_king_checkers) { EXPECT_EQ(full.white_king_blockers, st->white_king_blockers) << fen; }
        if (!st->black_king_checkers) { EXPECT_EQ(full.black_king_blockers, st->black_king_blockers) << fen; }
    }
    EXPECT_GE(compared, 300);
}

} // namespace
