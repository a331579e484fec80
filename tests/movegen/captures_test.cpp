// The capture generator: the ordering table, the exact write order and keys,
// the target set, en passant and the forcing promotions, for both colours.
#include <gtest/gtest.h>

#include "movegen_test_util.h"

namespace {

std::vector<std::string> captures(Position& pos, Bitboard targets) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_captures_white(pos, list, targets) : gen_captures_black(pos, list, targets);
    EXPECT_EQ(*end, 0u);
    return described(list, end);
}

Bitboard enemy_of(const Position& pos) {
    return pos.piece_bb[pos.side == WHITE ? BLACK_PIECES : WHITE_PIECES];
}

TEST(CaptureOrder, TableMatchesClasses) {
    init_engine_tables();
    // attacker rows pawn, knight, bishop (light), bishop (dark), rook, queen, king;
    // victim columns pawn, knight, bishop (light), bishop (dark), rook, queen.
    const int attackers[7] = {W_PAWN, W_KNIGHT, W_BISHOP_LIGHT, W_BISHOP_DARK, W_ROOK, W_QUEEN, W_KING};
    const int victims[6] = {W_PAWN, W_KNIGHT, W_BISHOP_LIGHT, W_BISHOP_DARK, W_ROOK, W_QUEEN};
    const uint32_t order[7][6] = {
        {0xB0, 0xB8, 0xC0, 0xC0, 0xC8, 0xD0}, {0xAF, 0xB7, 0xBF, 0xBF, 0xC7, 0xCF},
        {0xAE, 0xB6, 0xBE, 0xBE, 0xC6, 0xCE}, {0xAE, 0xB6, 0xBE, 0xBE, 0xC6, 0xCE},
        {0xAD, 0xB5, 0xBD, 0xBD, 0xC5, 0xCD}, {0xAC, 0xB4, 0xBC, 0xBC, 0xC4, 0xCC},
        {0xAB, 0xB3, 0xBB, 0xBB, 0xC3, 0xCB},
    };
    const uint32_t category[7][6] = {
        {1, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 2}, {0, 1, 1, 1, 2, 2}, {0, 1, 1, 1, 2, 2},
        {0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0},
    };
    const uint32_t empty_order[7] = {0x06, 0x05, 0x04, 0x04, 0x03, 0x02, 0x07};
    for (int a = 0; a < 7; a++) {
        const int w = attackers[a], b = attackers[a] + 8;
        for (int v = 0; v < 6; v++) {
            const uint32_t expected = order[a][v] << 24 | category[a][v] << 20;
            EXPECT_EQ(capture_order[16 * (w - 1) + victims[v] + 8], expected)
                << "white " << w << " takes " << victims[v];
            EXPECT_EQ(capture_order[16 * (b - 1) + victims[v]], expected)
                << "black " << b << " takes " << victims[v];
            // Own pieces are never victims.
            EXPECT_EQ(capture_order[16 * (w - 1) + victims[v]], 0u);
            EXPECT_EQ(capture_order[16 * (b - 1) + victims[v] + 8], 0u);
        }
        const uint32_t quiet = empty_order[a] << 24 | (w == W_KING ? 0u : 0x8000u);
        EXPECT_EQ(capture_order[16 * (w - 1)], quiet);
        EXPECT_EQ(capture_order[16 * (b - 1)], quiet);
        EXPECT_EQ(capture_order[16 * (w - 1) + B_KING], 0u);
        EXPECT_EQ(capture_order[16 * (b - 1) + W_KING], 0u);
    }
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(capture_order[16 * 7 + i], 0u);
        EXPECT_EQ(capture_order[16 * 15 + i], 0u);
    }
}

// White: en passant from both sides, pawn captures both ways, every piece kind,
// the king taking a piece, promotions by push and by capture, with and without
// a checking knight.
const char* const ORDER_FEN = "5r1n/3P2P1/4k3/PpP2qp1/5p1P/n1b4Q/1P2N2n/RB4K1 w - b6 0 1";

TEST(Captures, WriteOrderAndKeys) {
    GenPosition pos(ORDER_FEN);
    const std::vector<std::string> expected = {
        keyed("c5b6", 0xB0, 1),                          // en passant, h-file side first
        keyed("a5b6", 0xB0, 1),  keyed("b2a3", 0xB8, 2), // pawn captures towards the a-file, ascending
                                                         // destination
        keyed("h4g5", 0xB0, 1),  keyed("b2c3", 0xC0, 2), // then towards the h-file
        keyed("e2c3", 0xBF, 1),                          // knight
        keyed("e2f4", 0xAF, 0),  keyed("b1f5", 0xCE, 2), // bishop
        keyed("a1a3", 0xB5, 0),                          // rook
        keyed("h3h2", 0xB4, 0),                          // queen
        keyed("h3c3", 0xBC, 0),  keyed("h3f5", 0xCC, 1),  keyed("g1h2", 0xB3, 0), // king, defended or not
        keyed("d7d8q", 0xD8),                             // promotions by ascending pawn square
        keyed("d7d8n", 0xC2),                             // the knight checks e6
        keyed("g7g8q", 0xD8),                             // the knight on g8 would not check
        keyed("g7f8q", 0xF0, 2), keyed("g7f8n", 0xE2, 2), // the knight on f8 checks e6
        keyed("g7h8q", 0xE0, 2),
    };
    std::vector<std::string> got = captures(*pos, enemy_of(*pos));
    // describe() shows the squares only; the en-passant kind is checked here.
    EXPECT_EQ(got, expected);
    MoveEntry list[256];
    gen_captures_white(*pos, list, enemy_of(*pos));
    EXPECT_EQ(move_kind(list[0]), MOVE_EP);
    EXPECT_EQ(move_kind(list[1]), MOVE_EP);
    EXPECT_EQ(move_kind(list[2]), MOVE_NORMAL);
}

TEST(Captures, TargetSetLimitsCapturesOnly) {
    GenPosition pos(ORDER_FEN);
    // No targets: en passant and promotions by push only.
    EXPECT_EQ(captures(*pos, 0),
              (std::vector<std::string>{keyed("c5b6", 0xB0, 1), keyed("a5b6", 0xB0, 1), keyed("d7d8q", 0xD8),
                                        keyed("d7d8n", 0xC2), keyed("g7g8q", 0xD8)}));
    // Only the queen on f5.
    EXPECT_EQ(captures(*pos, bit(F5)),
              (std::vector<std::string>{keyed("c5b6", 0xB0, 1), keyed("a5b6", 0xB0, 1),
                                        keyed("b1f5", 0xCE, 2), keyed("h3f5", 0xCC, 1), keyed("d7d8q", 0xD8),
                                        keyed("d7d8n", 0xC2), keyed("g7g8q", 0xD8)}));
    // Only the rook on f8: the promotion captures onto it, nothing else.
    EXPECT_EQ(captures(*pos, bit(F8)),
              (std::vector<std::string>{keyed("c5b6", 0xB0, 1), keyed("a5b6", 0xB0, 1), keyed("d7d8q", 0xD8),
                                        keyed("d7d8n", 0xC2), keyed("g7g8q", 0xD8), keyed("g7f8q", 0xF0, 2),
                                        keyed("g7f8n", 0xE2, 2)}));
}

TEST(Captures, BlackMirrorsWhite) {
    GenPosition white(ORDER_FEN);
    GenPosition black(mirror_fen(ORDER_FEN));
    MoveEntry wl[256], bl[256];
    MoveEntry* we = gen_captures_white(*white, wl, enemy_of(*white));
    MoveEntry* be = gen_captures_black(*black, bl, enemy_of(*black));
    EXPECT_EQ(mirrored_sorted(bl, be), sorted(described(wl, we)));
}

TEST(Captures, BlackWriteOrder) {
    // Black's en passant comes first from the h-file side (e + 9), pawn captures
    // towards the a-file (s - 9) before those towards the h-file (s - 7), each
    // group by ascending destination; promotion captures on s - 9 before s - 7.
    GenPosition pos("4k3/8/8/8/1pPp4/N3N1p1/5P1p/4K1R1 b - c3 0 1");
    EXPECT_EQ(
        captures(*pos, enemy_of(*pos)),
        (std::vector<std::string>{keyed("d4c3", 0xB0, 1), keyed("b4c3", 0xB0, 1), keyed("g3f2", 0xB0, 1),
                                  keyed("b4a3", 0xB8, 2), keyed("d4e3", 0xB8, 2), keyed("h2h1q", 0xD8),
                                  keyed("h2g1q", 0xF0, 2)}));
}

TEST(Captures, PinnedPiecesAndDefendedVictims) {
    // The knight on e2 is pinned and the pawn on f2 is defended: both captures
    // are written all the same.
    GenPosition pos("4r1k1/8/8/8/8/2p5/4N3/r2nK3 w - - 0 1");
    EXPECT_EQ(captures(*pos, enemy_of(*pos)),
              (std::vector<std::string>{keyed("e2c3", 0xAF, 0), keyed("e1d1", 0xB3, 0)}));
}

TEST(Captures, EdgeFilePawnsDoNotWrap) {
    // a7 has no capture towards the a-file, h7 none towards the h-file; the same
    // for Black on a2 and h2. Pieces on the far edge would be found by a wrap.
    // a7+7, a4+7 and h3+9 would wrap onto the knights on h7, h4 and a5.
    const char* fen = "8/P6n/8/n7/P6n/7P/8/K1k5 w - - 0 1";
    GenPosition white(fen);
    EXPECT_EQ(captures(*white, enemy_of(*white)), (std::vector<std::string>{keyed("a7a8q", 0xD8)}));
    GenPosition black(mirror_fen(fen));
    EXPECT_EQ(captures(*black, enemy_of(*black)), (std::vector<std::string>{keyed("a2a1q", 0xD8)}));
}

TEST(Captures, DistinctMovesNeverCompareEqual) {
    random_playouts("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 10, 60, 7,
                    [](Position& pos) {
                        if (pos.state->white_king_checkers | pos.state->black_king_checkers) return;
                        MoveEntry list[256];
                        MoveEntry* end = pos.side == WHITE ? gen_captures_white(pos, list, enemy_of(pos))
                                                           : gen_captures_black(pos, list, enemy_of(pos));
                        std::vector<MoveEntry> v(list, end);
                        std::sort(v.begin(), v.end());
                        EXPECT_TRUE(std::adjacent_find(v.begin(), v.end()) == v.end());
                    });
}

} // namespace
