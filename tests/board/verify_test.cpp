/*
 * Checks the material word computed for a position set from FEN, then checks that
 * position_consistent accepts sound positions and rejects damaged ones. Each damage is a small
 * function applied to a freshly placed position, so a rejection can be traced to one named fault.
 */
#include <gtest/gtest.h>

#include <functional>

#include "board/keys.h"
#include "board_test_util.h"
#include "eval/material.h"

namespace {

TEST(Verify, MaterialIndexFromTheBoard) {
    TestPosition tp;
    place(tp, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    uint32_t m = tp->state->material_index;
    EXPECT_EQ(material_phase(m), PHASE_MAX);
    EXPECT_EQ(m & MATERIAL_UNUSUAL, 0u);
    // The signature is a mixed-radix number: each weight is the product of the radices below it,
    // such as 576 * 3 = 1728 for the second knight digit. With every digit at its maximum the sum
    // is 419903, one less than 9 * 46656.
    EXPECT_EQ(material_signature(m),
              1u + 2 + 2 * 4 + 2 * 12 + 36 + 72 + 144 + 288 + 2 * 576 + 2 * 1728 + 8 * 5184 + 8 * 46656);
    // Counts the table cannot express.
    const char* unusual[] = {"4k3/8/8/8/8/8/8/QQ2K3 w - -", "4k3/8/8/8/8/8/8/RRR1K3 w - -",
                             "4k3/8/8/8/8/8/8/1B1BK3 w - -", "4k3/8/8/8/8/8/8/NNN1K3 w - -",
                             "3qk3/3q4/8/8/8/8/8/4K3 w - -"};
    for (const char* fen : unusual) {
        place(tp, fen);
        EXPECT_NE(tp->state->material_index & MATERIAL_UNUSUAL, 0u) << fen;
    }
    // The bishops on a1 and b1 stand on squares of different colours and so fit the table, while
    // b1 and d1 above share a colour.
    const char* usual[] = {"4k3/8/8/8/8/8/8/RR1QK3 w - -", "4k3/8/8/8/8/8/8/BB2K3 w - -",
                           "4k3/8/8/8/8/8/8/NN2K3 w - -"};
    for (const char* fen : usual) {
        place(tp, fen);
        EXPECT_EQ(tp->state->material_index & MATERIAL_UNUSUAL, 0u) << fen;
    }
}

// The check must notice a single corrupted field.
TEST(Verify, ConsistencyCheckCatchesCorruption) {
    const std::pair<const char*, std::function<void(Position&)>> faults[] = {
        {"board", [](Position& p) { p.board[A3] = W_KNIGHT; }},
        {"piece_bb", [](Position& p) { p.piece_bb[W_PAWN] ^= bit(A2) | bit(A3); }},
        {"colour union", [](Position& p) { p.piece_bb[BLACK_PIECES] ^= bit(E4); }},
        {"occupied", [](Position& p) { p.occupied ^= bit(H8); }},
        {"occupied_files", [](Position& p) { p.occupied_files ^= 1; }},
        {"occupied_a8h1", [](Position& p) { p.occupied_a8h1 ^= 1ULL << 40; }},
        {"occupied_a1h8", [](Position& p) { p.occupied_a1h8 ^= 1ULL << 63; }},
        {"king square", [](Position& p) { p.white_king_sq = D1; }},
        {"key", [](Position& p) { p.state->key ^= zobrist_side; }},
        {"pawn_key", [](Position& p) { p.state->pawn_key ^= 1; }},
        {"material", [](Position& p) { p.state->material_index += 1; }},
        {"pst", [](Position& p) { p.state->pst_score += 65536; }},
        {"side", [](Position& p) { p.side ^= 1; }},
        {"castling",
         [](Position& p) {
             // Board, bitboards, state fields and key history are all brought into line with the
             // missing rook, so that the remaining fault is the castling right itself.
             p.board[H1] = 0, p.piece_bb[W_ROOK] ^= bit(H1), p.piece_bb[WHITE_PIECES] ^= bit(H1),
             occupancy_clear(p, H1), compute_state_fields(p), p.key_history[0] = p.state->key;
         }},
        {"bishop colour",
         [](Position& p) {
             // The square c1 is dark, so a light-square bishop code there is wrong even after
             // everything derived from the board is rebuilt.
             p.board[C1] = W_BISHOP_LIGHT, compute_bitboards(p), compute_state_fields(p),
             p.key_history[0] = p.state->key;
         }},
        {"key history", [](Position& p) { p.key_history[0] ^= 1; }},
    };
    TestPosition tp;
    char why[160];
    for (const auto& [name, corrupt] : faults) {
        // Placing the position anew removes the previous fault, and the check before the damage
        // shows that the starting point passes.
        place(tp, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
        ASSERT_TRUE(position_consistent(*tp, why, sizeof why)) << why;
        corrupt(*tp);
        EXPECT_FALSE(position_consistent(*tp, why, sizeof why)) << name;
    }
    // An en-passant square without the pawn that made the double step.
    place(tp, "4k3/8/8/8/8/8/8/4K3 b - e3");
    EXPECT_FALSE(position_consistent(*tp, why, sizeof why));
    // Here White has the pawn on e4 behind the e3 target, and Black has a pawn on d4 able to
    // capture.
    place(tp, "4k3/8/8/8/3pP3/8/8/4K3 b - e3");
    EXPECT_TRUE(position_consistent(*tp, why, sizeof why)) << why;
}

} // namespace
