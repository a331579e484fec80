// Pawn structure entries, king shelter, the pawn hash, and the KPK tables
// against a plain position-by-position solver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/tables.h"
#include "eval/kpk.h"
#include "eval_test_util.h"

namespace {

// Pins pawn evaluation to exact numbers: each test builds an EvalPosition from a FEN string, runs
// evaluate_pawns or a shelter function on it and compares single fields. evaluate_pawns fills the
// caller's entry and also stores it in the global pawn hash, so the hash test has to clear the
// table before it can expect a miss. The KPK test uses none of this. It seeds its own result
// table, sweeps it until nothing changes and then compares each legal position with kpk_win.
PawnHashEntry entry_of(const std::string& fen) {
    EvalPosition ep(fen);
    PawnHashEntry e;
    evaluate_pawns(*ep, e);
    return e;
}

TEST(Pawns, StartPosition) {
    const PawnHashEntry e = entry_of(START_FEN);
    // Scores count White minus Black, so a symmetric position has to cancel to exactly 0.
    EXPECT_EQ(e.pawn_score, 0);
    EXPECT_EQ(e.white_shelter, make_score(10, 0));
    EXPECT_EQ(e.black_shelter, make_score(10, 0));
    EXPECT_EQ(e.white_pawn_files, 8);
    EXPECT_EQ(e.black_pawn_files, 8);
    // Not a plain count: only four pawns per side stand on each square colour here, yet the
    // expected value is 6.
    EXPECT_EQ(e.white_light_pawns, 6);
    EXPECT_EQ(e.white_dark_pawns, 6);
    EXPECT_EQ(e.black_light_pawns, 6);
    EXPECT_EQ(e.black_dark_pawns, 6);
    EXPECT_EQ(e.white_passed_files, 0);
    EXPECT_EQ(e.black_passed_files, 0);
    EXPECT_EQ(e.white_draw_weight, 0);
}

// The last two rows flip the first two top to bottom and swap colours, so the scores change sign
// and the passed mask moves to the other side's field.
TEST(Pawns, ScoresOfSmallStructures) {
    struct Case {
        const char* fen;
        int opening, endgame;
        uint8_t white_passed, black_passed;
    } cases[] = {
        // Lone a-pawn: isolated with nothing ahead, one island; passed but too far back.
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -15, -23, 0x01, 0},
        // Connected passed pawns d5 and e5: e5 gets the connected bonus twice.
        {"4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 54, -10, 0x18, 0},
        // The mirror images, Black's view.
        {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", 15, 23, 0, 0x01},
        {"4k3/8/8/8/3pp3/8/8/4K3 w - - 0 1", -54, 10, 0, 0x18},
    };
    for (const Case& c : cases) {
        const PawnHashEntry e = entry_of(c.fen);
        EXPECT_EQ(score_opening(e.pawn_score), c.opening) << c.fen;
        EXPECT_EQ(score_endgame(e.pawn_score), c.endgame) << c.fen;
        // One bit per file with the a-file lowest: 0x01 is the a-file, 0x18 is bits 3 and 4, the
        // d- and e-files.
        EXPECT_EQ(e.white_passed_files, c.white_passed) << c.fen;
        EXPECT_EQ(e.black_passed_files, c.black_passed) << c.fen;
    }
}

TEST(Pawns, DrawWeights) {
    // One pawn file each, the same file: FC(1) * FC(0) = 5 * 6.
    PawnHashEntry e = entry_of("4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(e.white_draw_weight, 30);
    EXPECT_EQ(e.black_draw_weight, 30);
    // No pawns at all: 6 * 6.
    e = entry_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.white_draw_weight, 36);
}

TEST(Pawns, KingShelter) {
    EvalPosition ep("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1");
    // Full shelter on the second rank: 10, diagonal f2 gives 0, no storm.
    EXPECT_EQ(king_shelter_white(*ep, G1), 10);
    EXPECT_EQ(king_shelter_black(*ep, G8), 10);
    // Queen-side without pawns: all three files empty and an empty diagonal
    // (30 + 55 + 30 + 6), Black's pawns far away give the empty-file storm
    // values (5 + 10 + 10).
    EXPECT_EQ(king_shelter_white(*ep, C1), 30 + 55 + 30 + 6 + 5 + 10 + 10);
    EXPECT_EQ(king_shelter_black(*ep, C8), 30 + 55 + 30 + 6 + 5 + 10 + 10);
    // A storming pawn on g3 against the king on g1 with the g-pawn on g2:
    // half of 50 since it stands right in front of the own pawn.
    EvalPosition storm("6k1/5p1p/8/8/8/6p1/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(king_shelter_white(*storm, G1), 10 + 25);
}

TEST(PawnHash, ProbeStoreAndResize) {
    EvalPosition ep(START_FEN);
    // An entry left by an earlier evaluation of the same pawns would turn the first probe into a
    // hit.
    pawn_hash_clear();
    PawnHashEntry e;
    EXPECT_FALSE(pawn_hash_probe(*ep, e));
    evaluate_pawns(*ep, e);
    PawnHashEntry copy;
    ASSERT_TRUE(pawn_hash_probe(*ep, copy));
    EXPECT_EQ(std::memcmp(&copy, &e, sizeof e), 0);
    EXPECT_TRUE(pawn_entry_valid(*ep, copy));

    // A torn entry fails the check.
    Relaxed<uint64_t>& word3 = pawn_hash[ep->state->pawn_key & (pawn_hash_entry_count - 1)].word[3];
    word3 = word3 ^ 1;
    EXPECT_FALSE(pawn_hash_probe(*ep, copy));

    // Sizes round down to a power of two with a minimum of 1, at 32768 entries per unit: 5 becomes
    // 4, giving 4 * 32768 = 131072.
    EXPECT_EQ(pawn_hash_resize(5), 4);
    EXPECT_EQ(pawn_hash_entry_count, 131072u);
    EXPECT_EQ(pawn_hash_resize(3), 2);
    EXPECT_EQ(pawn_hash_resize(0), 1);
    EXPECT_EQ(pawn_hash_entry_count, 32768u);
    EXPECT_EQ(pawn_hash_resize(2), 2);
    EXPECT_EQ(pawn_hash_entry_count, 65536u);
    EXPECT_FALSE(pawn_hash_probe(*ep, copy)); // resizing clears
}

// ---------------------------------------------------------------------------
// KPK against a plain solver that applies the retrograde rules position by
// position. Positions: [attacker to move][attacking king][defending king][pawn].

enum : uint8_t { UNKNOWN, WIN, DRAW, INVALID };

int dist(int a, int b) { return DISTANCE[a][b]; }

// Solves by retrograde iteration: immediate results are seeded first, then each sweep settles
// positions whose successors decide them. Pawns run from 8 to 55, as none can stand on the first
// or last rank.
TEST(Kpk, MatchesPlainSolver) {
    init_engine_tables();
    std::vector<uint8_t> res(2 * 64 * 64 * 64, INVALID);
    auto at = [&](int atm, int wk, int bk, int p) -> uint8_t& {
        return res[((atm * 64 + wk) * 64 + bk) * 64 + p];
    };
    for (int atm = 0; atm < 2; atm++)
        for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++)
                for (int p = 8; p < 56; p++) {
                    if (wk == bk || dist(wk, bk) <= 1 || wk == p || bk == p) continue;
                    // With the attacker to move, the defending king cannot already stand attacked
                    // by the pawn.
                    if (atm && (WHITE_PAWN_ATTACKS[p] & bit(bk))) continue;
                    uint8_t v = UNKNOWN;
                    // Promotion wins at once if the square ahead is free and the defending king
                    // cannot take the new piece, being too far away or kept off by the attacking
                    // king.
                    if (atm && rank_of(p) == 6) {
                        const int q = p + 8;
                        if (wk != q && bk != q && (dist(bk, q) > 1 || dist(wk, q) == 1)) v = WIN;
                    }
                    if (!atm) {
                        bool has_move = false;
                        for (Bitboard s = KING_ATTACKS[bk]; s;) {
                            const int t = pop_lsb(s);
                            if (dist(t, wk) > 1 && !(WHITE_PAWN_ATTACKS[p] & bit(t))) has_move = true;
                        }
                        // Stalemate must be seeded here, because the sweep's all_win would stay
                        // true with no successors and call it a win.
                        if (!has_move) v = DRAW;
                        // The pawn is attacked and its own king is not beside it, so the defender
                        // takes it.
                        if (dist(bk, p) == 1 && dist(wk, p) > 1) v = DRAW;
                    }
                    at(atm, wk, bk, p) = v;
                }
    for (bool changed = true; changed;) {
        changed = false;
        for (int atm = 0; atm < 2; atm++)
            for (int wk = 0; wk < 64; wk++)
                for (int bk = 0; bk < 64; bk++)
                    for (int p = 8; p < 56; p++) {
                        // A reference into the table, so results settled earlier in a sweep
                        // already count for later positions. The order affects only the number of
                        // sweeps, since a settled value never changes.
                        uint8_t& v = at(atm, wk, bk, p);
                        if (v != UNKNOWN) continue;
                        bool any_win = false, any_draw = false, all_draw = true, all_win = true;
                        // An UNKNOWN successor clears both all_ flags, so the position waits
                        // unless another move decides it. The move filters below keep INVALID
                        // entries from being read.
                        auto succ = [&](uint8_t r) {
                            any_win |= r == WIN;
                            any_draw |= r == DRAW;
                            all_draw &= r == DRAW;
                            all_win &= r == WIN;
                        };
                        if (atm) {
                            for (Bitboard s = KING_ATTACKS[wk]; s;) {
                                const int t = pop_lsb(s);
                                if (dist(t, bk) > 1 && t != p) succ(at(0, t, bk, p));
                            }
                            // Pushes stop at the seventh rank; promotion was handled in the
                            // seeding and has no entry in this table.
                            if (rank_of(p) <= 5 && p + 8 != wk && p + 8 != bk) succ(at(0, wk, bk, p + 8));
                            if (rank_of(p) == 1 && p + 8 != wk && p + 8 != bk && p + 16 != wk && p + 16 != bk)
                                succ(at(0, wk, bk, p + 16));
                            // One winning move is enough, while a draw needs every move to draw.
                            // Having no move also counts as a draw, as with Kh8 and pawn h7
                            // against Kf7.
                            if (any_win)
                                v = WIN, changed = true;
                            else if (all_draw)
                                v = DRAW, changed = true;
                        } else {
                            for (Bitboard s = KING_ATTACKS[bk]; s;) {
                                const int t = pop_lsb(s);
                                if (dist(t, wk) > 1 && !(WHITE_PAWN_ATTACKS[p] & bit(t)) && t != p)
                                    succ(at(1, wk, t, p));
                            }
                            // The defender's rule is the reverse: one drawing move saves the game,
                            // and a loss needs every move to lose.
                            if (any_draw)
                                v = DRAW, changed = true;
                            else if (all_win)
                                v = WIN, changed = true;
                        }
                    }
    }
    int mismatches = 0;
    for (int atm = 0; atm < 2; atm++)
        for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++)
                for (int p = 8; p < 56; p++) {
                    const uint8_t v = at(atm, wk, bk, p);
                    if (v == INVALID) continue;
                    // Positions still UNKNOWN after the last sweep have no forced win, so they
                    // count as not won, just like DRAW.
                    if ((v == WIN) != kpk_win(atm == 1, wk, bk, p)) mismatches++;
                }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
