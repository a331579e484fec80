// The quiet-check generator: discovered checks by every kind of candidate, the
// direct checks with their pawn/knight filters and exchange test, the pawn
// steps that need a defender, the destination mask, and on random positions:
// every move written checks, and no discovered check is missed.
#include <gtest/gtest.h>

#include "movegen_test_util.h"

namespace {

std::vector<std::string> checks(const Position& pos, Bitboard mask) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_quiet_checks_white(pos, list, mask) : gen_quiet_checks_black(pos, list, mask);
    EXPECT_EQ(*end, 0u);
    for (MoveEntry* e = list; e < end; e++) EXPECT_EQ(*e & ~MOVE_MASK, 0u) << move_text(*e); // no key
    return texts(std::vector<MoveEntry>(list, end));
}

Bitboard enemy_of(const Position& pos) {
    return pos.piece_bb[pos.side == WHITE ? BLACK_PIECES : WHITE_PIECES];
}

using V = std::vector<std::string>;

// Bishop a4 behind the knight c6, rook e1 behind the pawn e4 (on the king's
// file: it may only capture), pawn g6 taking on f7 with check.
const char* const DISCOVERED = "4k3/5n2/2N3P1/3p1n2/B3P3/8/8/K3R3 w - - 0 1";

TEST(QuietChecks, DiscoveredChecksAndPawnCaptures) {
    GenPosition pos(DISCOVERED);
    EXPECT_EQ(checks(*pos, 0),
              (V{"e4f5", "e4d5", "c6b4", "c6d4", "c6a5", "c6e5", "c6a7", "c6e7", "c6b8", "c6d8", "g6f7"}));
    // The mask removes destinations: all Black pieces, or all but the pawns.
    EXPECT_EQ(checks(*pos, enemy_of(*pos)),
              (V{"c6b4", "c6d4", "c6a5", "c6e5", "c6a7", "c6e7", "c6b8", "c6d8"}));
    EXPECT_EQ(checks(*pos, enemy_of(*pos) & ~pos->piece_bb[B_PAWN]),
              (V{"e4d5", "c6b4", "c6d4", "c6a5", "c6e5", "c6a7", "c6e7", "c6b8", "c6d8"}));
}

TEST(QuietChecks, RookAndKingCandidatesThenDirectChecks) {
    // Rook g6 stands between queen h5 and the king, the White king c8 between
    // rook a8 and the king. The king may not stay on the rank nor step next to
    // the Black king. Then the queen's and the rook's direct checks; g6-e6 and
    // g6-g8 come twice.
    GenPosition pos("R1K1k3/8/3p2RP/6PQ/8/8/8/8 w - - 0 1");
    EXPECT_EQ(checks(*pos, enemy_of(*pos)),
              (V{"g6e6", "g6f6", "g6g7", "g6g8", "c8b7", "c8c7", "h5e2", "g6e6", "g6g8"}));
}

TEST(QuietChecks, BlackMirrorsWhite) {
    for (const char* fen : {DISCOVERED, "R1K1k3/8/3p2RP/6PQ/8/8/8/8 w - - 0 1",
                            "4k3/3p4/Q7/1B6/8/8/8/K7 w - - 0 1", "8/8/8/4k3/8/8/5P2/K4R2 w - - 0 1"}) {
        GenPosition white(fen), black(mirror_fen(fen));
        MoveEntry wl[256], bl[256];
        MoveEntry* we = gen_quiet_checks_white(*white, wl, enemy_of(*white));
        MoveEntry* be = gen_quiet_checks_black(*black, bl, enemy_of(*black));
        EXPECT_EQ(mirrored_sorted(bl, be), sorted(described(wl, we))) << fen;
    }
}

TEST(QuietChecks, FiltersOnlyFreeDefenders) {
    // Queen a6 checks from e6, g6, a8 and c8. e6 is covered by the pawn d7,
    // which the bishop b5 pins (the check is kept), and which is free in the
    // second position (dropped; there the diagonal to e2 is open as well).
    GenPosition pinned("4k3/3p4/Q7/1B6/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*pinned, enemy_of(*pinned)), (V{"a6e6", "a6g6", "a6a8", "a6c8"}));
    GenPosition free_pawn("4k3/3p4/Q7/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*free_pawn, enemy_of(*free_pawn)), (V{"a6e2", "a6g6", "a6a8", "a6c8"}));
    // A free knight on c7 covers b5, e6 and a8 against the queen.
    GenPosition knight("4k3/2n5/Q7/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*knight, enemy_of(*knight)), (V{"a6e2", "a6a4", "a6c6", "a6g6", "a6c8"}));
}

TEST(QuietChecks, ExchangeTestDropsLosingChecks) {
    // Rook d1 checks from e1 and d8; on d8 the king takes it unless the pawn
    // c7 defends it.
    GenPosition bare("4k3/8/8/8/8/8/8/K2R4 w - - 0 1");
    EXPECT_EQ(checks(*bare, enemy_of(*bare)), (V{"d1e1"}));
    GenPosition defended("4k3/2P5/8/8/8/8/8/K2R4 w - - 0 1");
    EXPECT_EQ(checks(*defended, enemy_of(*defended)), (V{"d1e1", "d1d8"}));
}

TEST(QuietChecks, PawnStepsNeedADefender) {
    // f2-f4 checks e5; written only when the rook behind (or another piece)
    // defends f4. The rook's own check on e1 comes first.
    GenPosition rook("8/8/8/4k3/8/8/5P2/K4R2 w - - 0 1");
    EXPECT_EQ(checks(*rook, enemy_of(*rook)), (V{"f1e1", "f2f4"}));
    GenPosition alone("8/8/8/4k3/8/8/5P2/K7 w - - 0 1");
    EXPECT_EQ(checks(*alone, enemy_of(*alone)), (V{}));
    // Single steps onto f7 / d7 next to the king on e8: only the defended one.
    GenPosition single("4k3/8/3P1P2/6N1/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*single, enemy_of(*single)), (V{"f6f7"}));
}

TEST(QuietChecks, MaskDecidesWhichCapturesAreChecks) {
    GenPosition pos("4k3/8/8/R3p3/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*pos, enemy_of(*pos)), (V{"a5a8"}));
    EXPECT_EQ(checks(*pos, enemy_of(*pos) & ~pos->piece_bb[B_PAWN]), (V{"a5e5", "a5a8"}));
}

TEST(QuietChecks, NothingToWrite) {
    GenPosition bare("4k3/8/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*bare, enemy_of(*bare)), (V{}));
    // A pawn on the seventh rank blocking the rook's line writes nothing here
    // (its promotions belong to the other generators).
    GenPosition seventh("8/R1P4k/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(checks(*seventh, enemy_of(*seventh)), (V{}));
}

// With the capture targets as mask: every move written is a quiet move of the
// quiet generator and gives check; every quiet move that uncovers a check by a
// piece standing between a slider and the king (queens, kings, castling and
// promotions aside) is written.
TEST(QuietChecks, EveryMoveChecksAndNoDiscoveredCheckIsMissed) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "4k3/8/8/8/8/8/8/RQBQKBQR w - - 0 1",
    };
    int written = 0, discovered = 0;
    uint32_t seed = 41;
    for (const char* fen : starts) {
        random_playouts(fen, 15, 100, seed++, [&](Position& pos) {
            if (pos.state->white_king_checkers | pos.state->black_king_checkers) return;
            const Bitboard mask = enemy_of(pos);
            MoveEntry list[256], quiet[256];
            MoveEntry* end = pos.side == WHITE ? gen_quiet_checks_white(pos, list, mask)
                                               : gen_quiet_checks_black(pos, list, mask);
            MoveEntry* qend = pos.side == WHITE ? gen_quiet_white(pos, quiet) : gen_quiet_black(pos, quiet);
            std::vector<Move> quiet_moves, check_moves;
            for (MoveEntry* e = quiet; e < qend; e++) quiet_moves.push_back(Move(*e & MOVE_MASK));
            for (MoveEntry* e = list; e < end; e++) check_moves.push_back(Move(*e));
            const Bitboard blockers =
                pos.side == WHITE ? pos.state->black_king_blockers : pos.state->white_king_blockers;
            for (Move m : check_moves) {
                EXPECT_NE(std::find(quiet_moves.begin(), quiet_moves.end(), m), quiet_moves.end())
                    << move_text(m);
                make_and_test(pos, m);
                const Bitboard checkers =
                    pos.side == WHITE ? pos.state->white_king_checkers : pos.state->black_king_checkers;
                unmake(pos, m);
                EXPECT_NE(checkers, 0u) << move_text(m);
                written++;
            }
            for (Move m : quiet_moves) {
                const int from = move_from(m), kind = pos.board[from] & 7;
                if (move_kind(m) != MOVE_NORMAL || kind == W_QUEEN || kind == W_KING ||
                    !(blockers & bit(from)))
                    continue;
                make_and_test(pos, m);
                const Bitboard checkers =
                    pos.side == WHITE ? pos.state->white_king_checkers : pos.state->black_king_checkers;
                unmake(pos, m);
                if (checkers & ~bit(move_to(m))) {
                    EXPECT_NE(std::find(check_moves.begin(), check_moves.end(), m), check_moves.end())
                        << move_text(m);
                    discovered++;
                }
            }
        });
    }
    EXPECT_GT(written, 300);
    EXPECT_GT(discovered, 20);
}

} // namespace
