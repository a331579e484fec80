// compute_attack_maps against a square-by-square reference on positions from
// random games, and the fixed cases: the initial position, a pin, a check
// without blockers, and adjacent kings.
#include <gtest/gtest.h>

#include "board/verify.h"
#include "movegen_test_util.h"

namespace {

constexpr int DIAG[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int ORTH[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

Bitboard ray_attacks(const Position& pos, int sq, const int (*dirs)[2]) {
    Bitboard a = 0;
    for (int d = 0; d < 4; d++) {
        int f = file_of(sq) + dirs[d][0], r = rank_of(sq) + dirs[d][1];
        for (; on_board(f, r); f += dirs[d][0], r += dirs[d][1]) {
            a |= bit(make_square(f, r));
            if (pos.board[make_square(f, r)]) break;
        }
    }
    return a;
}

Bitboard steps(int sq, const int (*dirs)[2], int n) {
    Bitboard a = 0;
    for (int d = 0; d < n; d++) {
        const int f = file_of(sq) + dirs[d][0], r = rank_of(sq) + dirs[d][1];
        if (on_board(f, r)) a |= bit(make_square(f, r));
    }
    return a;
}

Bitboard piece_attacks(const Position& pos, int sq) {
    static constexpr int KNIGHT[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static constexpr int KING[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    static constexpr int WPAWN[2][2] = {{-1, 1}, {1, 1}};
    static constexpr int BPAWN[2][2] = {{-1, -1}, {1, -1}};
    switch (pos.board[sq]) {
    case W_PAWN:
        return steps(sq, WPAWN, 2);
    case B_PAWN:
        return steps(sq, BPAWN, 2);
    case W_KNIGHT:
    case B_KNIGHT:
        return steps(sq, KNIGHT, 8);
    case W_KING:
    case B_KING:
        return steps(sq, KING, 8);
    case W_BISHOP_LIGHT:
    case W_BISHOP_DARK:
    case B_BISHOP_LIGHT:
    case B_BISHOP_DARK:
        return ray_attacks(pos, sq, DIAG);
    case W_ROOK:
    case B_ROOK:
        return ray_attacks(pos, sq, ORTH);
    case W_QUEEN:
    case B_QUEEN:
        return ray_attacks(pos, sq, DIAG) | ray_attacks(pos, sq, ORTH);
    }
    return 0;
}

// The single piece between a slider and the king along a line the slider
// moves on, if there is exactly one; -1 otherwise (also when the slider checks).
int lone_blocker(const Position& pos, int slider, int king, bool diagonal) {
    const int df = file_of(king) - file_of(slider), dr = rank_of(king) - rank_of(slider);
    const bool aligned = diagonal ? (df != 0 && (df == dr || df == -dr)) : ((df == 0) != (dr == 0));
    if (!aligned) return -1;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    int found = -1, count = 0;
    for (int f = file_of(slider) + sf, r = rank_of(slider) + sr; make_square(f, r) != king; f += sf, r += sr)
        if (pos.board[make_square(f, r)]) found = make_square(f, r), count++;
    return count == 1 ? found : -1;
}

struct Maps {
    Bitboard attacks[2] = {0, 0};  // by side
    Bitboard checkers[2] = {0, 0}; // pieces of the other side checking this side's king
    Bitboard blockers[2] = {0, 0}; // between the other side's sliders and this side's king
    int pinner[2][64];
};

Maps reference_maps(const Position& pos) {
    Maps m;
    const int king[2] = {pos.black_king_sq, pos.white_king_sq};
    for (int sq = 0; sq < 64; sq++) {
        const int piece = pos.board[sq];
        if (!piece) continue;
        const int side = piece & 8 ? BLACK : WHITE;
        const int enemy = side ^ 1;
        const Bitboard a = piece_attacks(pos, sq);
        m.attacks[side] |= a;
        if (a & bit(king[enemy])) {
            m.checkers[enemy] |= bit(sq);
            continue;
        }
        const int kind = piece & 7;
        int b = -1;
        if (kind == W_BISHOP_LIGHT || kind == W_BISHOP_DARK || kind == W_QUEEN)
            b = lone_blocker(pos, sq, king[enemy], true);
        if (b < 0 && (kind == W_ROOK || kind == W_QUEEN)) b = lone_blocker(pos, sq, king[enemy], false);
        if (b >= 0) {
            m.blockers[enemy] |= bit(b);
            m.pinner[enemy][b] = sq;
        }
    }
    return m;
}

void expect_maps(const Position& pos, const std::string& where) {
    const Maps m = reference_maps(pos);
    const PositionState* st = pos.state;
    ASSERT_EQ(st->white_attacks, m.attacks[WHITE]) << where;
    ASSERT_EQ(st->black_attacks, m.attacks[BLACK]) << where;
    ASSERT_EQ(st->white_king_checkers, m.checkers[WHITE]) << where;
    ASSERT_EQ(st->black_king_checkers, m.checkers[BLACK]) << where;
    ASSERT_EQ(st->white_king_blockers, m.blockers[WHITE]) << where;
    ASSERT_EQ(st->black_king_blockers, m.blockers[BLACK]) << where;
    for (Bitboard b = m.blockers[WHITE]; b;) {
        const int s = pop_lsb(b);
        ASSERT_EQ(pos.white_king_pinner[s], m.pinner[WHITE][s]) << where << " square " << s;
    }
    for (Bitboard b = m.blockers[BLACK]; b;) {
        const int s = pop_lsb(b);
        ASSERT_EQ(pos.black_king_pinner[s], m.pinner[BLACK][s]) << where << " square " << s;
    }
}

TEST(AttackMaps, InitialPosition) {
    GenPosition pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const PositionState* st = pos->state;
    EXPECT_EQ(st->white_attacks, 0x7eULL | 0xffff00ULL);
    EXPECT_EQ(st->black_attacks, 0x7eULL << 56 | 0xffffULL << 40);
    EXPECT_EQ(st->white_king_checkers | st->black_king_checkers, 0u);
    EXPECT_EQ(st->white_king_blockers | st->black_king_blockers, 0u);
}

TEST(AttackMaps, PinsAndChecks) {
    { // rook e1, knight e5, king e8: the knight is the blocker, pinned by e1
        GenPosition pos("4k3/8/8/4n3/8/8/8/K3R3 w - - 0 1");
        EXPECT_EQ(pos->state->black_king_blockers, bit(E5));
        EXPECT_EQ(pos->black_king_pinner[E5], E1);
        EXPECT_EQ(pos->state->black_king_checkers, 0u);
    }
    { // bishop b5 checks e8 over c6 and d7: a checker, no blockers
        GenPosition pos("4k3/8/8/1B6/8/8/8/K7 b - - 0 1");
        EXPECT_EQ(pos->state->black_king_checkers, bit(B5));
        EXPECT_EQ(pos->state->black_king_blockers, 0u);
    }
    { // two pieces between: no blocker; a piece of the king's own side alone between: a blocker
        GenPosition pos("4k3/4p3/4n3/8/7b/8/4RP2/2r1K3 w - - 0 1");
        EXPECT_EQ(pos->state->black_king_blockers, 0u);
        EXPECT_EQ(pos->state->white_king_blockers, bit(F2));
        EXPECT_EQ(pos->white_king_pinner[F2], H4);
        EXPECT_EQ(pos->state->white_king_checkers, bit(C1));
    }
    { // a queen finds its blocker on the diagonal and checks along the file
        GenPosition pos("k7/1p6/8/8/8/8/8/q3K3 w - - 0 1");
        EXPECT_EQ(pos->state->white_king_checkers, bit(A1));
        GenPosition pos2("k7/8/p7/8/p7/8/8/Q3K3 b - - 0 1");
        EXPECT_EQ(pos2->state->black_king_blockers, 0u);
        GenPosition pos3("k7/1p6/8/3Q4/8/8/8/4K3 b - - 0 1");
        EXPECT_EQ(pos3->state->black_king_blockers, bit(B7));
        EXPECT_EQ(pos3->black_king_pinner[B7], D5);
    }
}

TEST(AttackMaps, AdjacentKingsCheckEachOther) {
    GenPosition pos("8/8/8/8/8/8/8/K1k5 w - - 0 1");
    // Move the Black king next to the White one by hand (no legal position has it).
    pos->board[C1] = EMPTY;
    pos->board[B2] = B_KING;
    compute_bitboards(*pos);
    compute_attack_maps(*pos);
    EXPECT_EQ(pos->state->white_king_checkers, bit(B2));
    EXPECT_EQ(pos->state->black_king_checkers, bit(A1));
}

TEST(AttackMaps, MatchReferenceOnRandomGames) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "4k3/8/8/8/8/8/8/RQBQKBQR w - - 0 1",
    };
    uint32_t seed = 1;
    for (const char* fen : starts) {
        int visited = 0;
        random_playouts(fen, 20, 120, seed++, [&](Position& pos) {
            expect_maps(pos, std::string(fen) + " after " + std::to_string(visited));
            visited++;
        });
        EXPECT_GT(visited, 200);
    }
}

} // namespace
