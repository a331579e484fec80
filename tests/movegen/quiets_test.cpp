// The quiet generator (write order, history keys, check flags, castling,
// under-promotions), its partition with the capture generator, and the
// gain-filtered generator.
#include <gtest/gtest.h>

#include "movegen_test_util.h"

namespace {

// Runs the generator for the side to move and copies its entries out of the stack buffer. The
// returned pointer must point at a zero entry; that terminator is checked here and left out of the
// vector, so an empty result means that no quiet move was written.
std::vector<MoveEntry> quiets(const Position& pos) {
    MoveEntry list[256];
    MoveEntry* end = pos.side == WHITE ? gen_quiet_white(pos, list) : gen_quiet_black(pos, list);
    EXPECT_EQ(*end, 0u);
    return std::vector<MoveEntry>(list, end);
}

std::vector<std::string> quiet_texts(const Position& pos) { return texts(quiets(pos)); }

// History key 2048 (the start value), with or without the check flag.
std::string h(const char* move, bool flag = false, uint32_t history_value = HISTORY_START) {
    // An entry holds its ordering key in the upper 16 bits, the check flag in bit 15 and the move
    // below that. The start value 2048 is 0x800, so a plain move gives "/08000000" and a checking
    // one "/08008000". The slash, eight digits and the final zero need 10 bytes of the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "/%08x", history_value << 16 | (flag ? 0x8000u : 0u));
    return move + std::string(buf);
}

std::vector<std::string> described_v(const std::vector<MoveEntry>& v) {
    return described(v.data(), v.data() + v.size());
}

// Compares the whole list in order, so a change in generation order fails here even when the set
// of moves stays the same.
TEST(Quiets, WriteOrderKeysAndFlags) {
    GenPosition pos("8/4P3/3k4/8/8/8/P6P/R3K2R w KQ - 0 1");
    const std::vector<MoveEntry> list = quiets(*pos);
    EXPECT_EQ(described_v(list),
              (std::vector<std::string>{
                  h("e1g1"), h("e1c1"),                                        // castling, short first
                  h("a2a4"), h("a2a3"), h("h2h4"), h("h2h3"),                  // pushes, double step first
                  h("a1b1"), h("a1c1"), h("a1d1", true), h("h1f1"), h("h1g1"), // rooks; d1 sees d6
                  h("e1d1"), h("e1f1"), h("e1d2"), h("e1e2"), h("e1f2"),       // king, never flagged
                  h("e7e8r"), h("e7e8b"), // the knight promotion checks d6: the capture generator's
              }));
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(move_kind(list[0]), MOVE_CASTLE);
    EXPECT_EQ(move_kind(list[1]), MOVE_CASTLE);
    // Two castlings, four pushes, five rook moves and five king moves fill indices 0 to 15, which
    // puts the promotions at 16 and 17.
    EXPECT_EQ(move_kind(list[16]), MOVE_PROMO_R);
    EXPECT_EQ(move_kind(list[17]), MOVE_PROMO_B);

    // With the king on d5 the knight promotion does not check and is written here.
    GenPosition other("8/4P3/8/3k4/8/8/P6P/R3K2R w KQ - 0 1");
    const std::vector<std::string> t = quiet_texts(*other);
    // Only the tail is compared: promotions are written last, and here there are three of them
    // instead of two.
    EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
              (std::vector<std::string>{"e7e8n", "e7e8r", "e7e8b"}));
}

// Plants distinct history values for chosen piece and destination pairs, then looks for each in
// the upper half of the matching entry. The indices into d rely on the write order fixed by the
// previous test, as both use the same position.
TEST(Quiets, KeysComeFromTheThreadsHistory) {
    GenPosition pos("8/4P3/3k4/8/8/8/P6P/R3K2R w KQ - 0 1");
    const int t = int(pos->thread_index);
    thread_tables[t].history[W_ROOK][D1] = 777;
    thread_tables[t].history[W_PAWN][E8] = 555; // promotions use the pawn's code
    thread_tables[t].history[W_KING][G1] = 999;
    thread_tables[t].history[W_PAWN][A4] = 1;
    // This works only while the position's thread index is not 0. On thread 0 the value 3 would
    // become the key of e1c1, and the check that d[1] still has the start value would fail.
    thread_tables[0].history[W_KING][C1] = 3; // another thread's slice is not read
    const std::vector<std::string> d = described_v(quiets(*pos));
    // The tables are global, so they are restored before the next test. The keys are already
    // copied into the strings of d, so the checks below do not depend on the tables.
    reset_history();
    EXPECT_EQ(d[0], h("e1g1", false, 999));
    EXPECT_EQ(d[1], h("e1c1"));
    EXPECT_EQ(d[2], h("a2a4", false, 1));
    EXPECT_EQ(d[8], h("a1d1", true, 777));
    EXPECT_EQ(d[16], h("e7e8r", false, 555));
    EXPECT_EQ(d[17], h("e7e8b", false, 555));
}

TEST(Quiets, BishopKeysUseTheirSquareColour) {
    GenPosition pos("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    const int t = int(pos->thread_index);
    thread_tables[t].history[W_BISHOP_DARK][D2] = 100;  // c1 is a dark square
    thread_tables[t].history[W_BISHOP_LIGHT][E2] = 200; // f1 a light one
    // A decoy: both bishop codes have an entry for d2. If c1d2 were looked up under the
    // light-square code its key would be 300 instead of 100.
    thread_tables[t].history[W_BISHOP_LIGHT][D2] = 300;
    const std::vector<std::string> d = described_v(quiets(*pos));
    reset_history();
    EXPECT_NE(std::find(d.begin(), d.end(), h("c1d2", false, 100)), d.end());
    EXPECT_NE(std::find(d.begin(), d.end(), h("f1e2", false, 200)), d.end());
}

// Keeps only the castling moves, in the order the generator wrote them, so the expected lists also
// fix short before long.
std::vector<std::string> castlings(const char* fen) {
    GenPosition pos(fen);
    std::vector<std::string> out;
    for (MoveEntry e : quiets(*pos))
        if (move_kind(e) == MOVE_CASTLE) out.push_back(move_text(e));
    return out;
}

// The king's start, transit and target squares must not be attacked, while every square between
// king and rook must be empty. The b-file square shows the difference: an attack on b1 leaves e1c1
// available, but a knight standing there removes it.
TEST(Quiets, CastlingConditions) {
    using V = std::vector<std::string>;
    EXPECT_EQ(castlings("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1g1", "e1c1"}));
    EXPECT_EQ(castlings("4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1c1"}));          // f1 attacked
    EXPECT_EQ(castlings("4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1c1"}));         // g1 attacked
    EXPECT_EQ(castlings("1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1g1", "e1c1"})); // only b1 attacked
    EXPECT_EQ(castlings("2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1g1"}));         // c1 attacked
    EXPECT_EQ(castlings("3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (V{"e1g1"}));          // d1 attacked
    EXPECT_EQ(castlings("4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1"), (V{"e1g1"}));          // b1 occupied
    EXPECT_EQ(castlings("4k3/8/8/8/8/8/8/R3KN1R w KQ - 0 1"), (V{"e1c1"}));          // f1 occupied
    EXPECT_EQ(castlings("4k3/8/8/8/8/8/8/R3K2R w K - 0 1"), (V{"e1g1"}));
    EXPECT_EQ(castlings("4k3/8/8/8/8/8/8/R3K2R w - - 0 1"), (V{}));
    EXPECT_EQ(castlings("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1"), (V{"e8g8", "e8c8"}));
    EXPECT_EQ(castlings("r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1"), (V{"e8c8"}));          // f8 attacked
    EXPECT_EQ(castlings("r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1"), (V{"e8g8", "e8c8"})); // only b8 attacked
    EXPECT_EQ(castlings("rn2k2r/8/8/8/8/8/8/4K3 b kq - 0 1"), (V{"e8g8"}));
    EXPECT_EQ(castlings("r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1"), (V{"e8g8"})); // d8 attacked
}

// Both lists are sorted because the write orders are not mirror images: each side writes king
// moves by ascending square, so White starts with d1 and Black with d7, not d8. The descriptions
// include key and flag, so these must agree as well.
TEST(Quiets, BlackMirrorsWhite) {
    const char* fen = "r3k2r/pPpp1p2/1n3np1/2B1N3/1pP1P2b/q4N2/P2P2PP/R3K2R w KQkq - 0 1";
    GenPosition white(fen);
    GenPosition black(mirror_fen(fen));
    const std::vector<MoveEntry> w = quiets(*white), b = quiets(*black);
    EXPECT_EQ(mirrored_sorted(b.data(), b.data() + b.size()), sorted(described_v(w)));
}

TEST(Quiets, BlackPushOrder) {
    // Ascending single-step destination, the double step written first; then
    // under-promotions by push, by capture on s - 9 and on s - 7.
    GenPosition pos("4k3/p6p/8/8/8/8/1p6/R1N1K3 b - - 0 1");
    // From b2, square 9, s - 9 gives a1 (0) and s - 7 gives c1 (2). No knight on b1, a1 or c1
    // would attack the king on e1, so all three knight promotions belong to this list; the queen
    // promotions do not.
    EXPECT_EQ(quiet_texts(*pos),
              (std::vector<std::string>{"a7a5", "a7a6", "h7h5", "h7h6", "e8d7", "e8e7", "e8f7", "e8d8",
                                        "e8f8", "b2b1n", "b2b1r", "b2b1b", "b2a1n", "b2a1r", "b2a1b", "b2c1n",
                                        "b2c1r", "b2c1b"}));
}

// Flag = the moved piece checks the enemy king from its destination; castling,
// king moves and promotions never carry it. Checked by making every move.
TEST(Quiets, CheckFlagMeansDirectCheck) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/8/8/8/8/4N3/K3R3 w - - 0 1", // the knight only uncovers checks
    };
    int flagged = 0, seen = 0;
    uint32_t seed = 11;
    for (const char* fen : starts) {
        random_playouts(fen, 12, 80, seed++, [&](Position& pos) {
            if (pos.state->white_king_checkers | pos.state->black_king_checkers) return;
            for (MoveEntry e : quiets(pos)) {
                const Move m = Move(e & MOVE_MASK);
                const bool flag = (e & 0x8000) != 0;
                const int kind_of_piece = pos.board[move_from(m)] & 7;
                // Masking with 7 drops the colour from the piece code, so the comparison with
                // W_KING covers both kings. The piece is read before the move is made, while it
                // still stands on its origin square.
                const bool never = move_kind(m) == MOVE_CASTLE || is_promotion(m) || kind_of_piece == W_KING;
                make_and_test(pos, m);
                // Making the move has passed the turn to the opponent, so pos.side now names the
                // side whose king may be in check.
                const Bitboard checkers =
                    pos.side == WHITE ? pos.state->white_king_checkers : pos.state->black_king_checkers;
                // Only a checker standing on the destination counts. If the knight on e2 goes to
                // c3, the rook on e1 gives check, but the bit for c3 stays clear and the flag must
                // be false.
                const bool checks = (checkers & bit(move_to(m))) != 0;
                unmake(pos, m);
                if (never)
                    EXPECT_FALSE(flag) << move_text(m);
                else
                    EXPECT_EQ(flag, checks) << move_text(m);
                flagged += flag;
                seen++;
            }
        });
    }
    // Lower bounds on the sample, so that the test cannot pass merely because the playouts reached
    // few usable positions or few checking moves.
    EXPECT_GT(flagged, 50);
    EXPECT_GT(seen, 5000);
}

// Captures (all enemy pieces) and quiet moves together: every move once, and
// each in its generator's half.
TEST(Quiets, CapturesAndQuietsPartitionThePseudoLegalMoves) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    uint32_t seed = 21;
    for (const char* fen : starts) {
        random_playouts(fen, 15, 100, seed++, [&](Position& pos) {
            if (pos.state->white_king_checkers | pos.state->black_king_checkers) return;
            MoveEntry list[512];
            const Bitboard enemy = pos.piece_bb[pos.side == WHITE ? BLACK_PIECES : WHITE_PIECES];
            MoveEntry* mid = pos.side == WHITE ? gen_captures_white(pos, list, enemy)
                                               : gen_captures_black(pos, list, enemy);
            // The quiet moves are appended where the captures ended, so mid is the border: entries
            // before it come from the capture generator, the rest from the quiet one.
            MoveEntry* end = pos.side == WHITE ? gen_quiet_white(pos, mid) : gen_quiet_black(pos, mid);
            std::vector<Move> moves;
            // Key and flag are masked off first, since the same move from both generators could
            // differ in them. After sorting, equal moves are neighbours and adjacent_find detects
            // any duplicate.
            for (MoveEntry* e = list; e < end; e++) moves.push_back(Move(*e & MOVE_MASK));
            std::sort(moves.begin(), moves.end());
            EXPECT_TRUE(std::adjacent_find(moves.begin(), moves.end()) == moves.end());
            const int ek = pos.side == WHITE ? pos.black_king_sq : pos.white_king_sq;
            for (MoveEntry* e = list; e < end; e++) {
                const int to = move_to(*e), kind = move_kind(*e);
                const bool onto_enemy = (enemy & bit(to)) != 0;
                const bool forcing_promo =
                    kind == MOVE_PROMO_Q || (kind == MOVE_PROMO_N && (KNIGHT_ATTACKS[to] & bit(ek)));
                // Promotions are divided by piece, not by whether they capture. In the third start
                // position g2g1n attacks the king on e2 and belongs to the capture half despite
                // its empty target, while g2h1n takes a knight yet belongs to the quiet half. En
                // passant needs its own term because its target square is empty.
                const bool capture_half =
                    (onto_enemy && !is_promotion(*e)) || kind == MOVE_EP || forcing_promo;
                EXPECT_EQ(e < mid, capture_half) << move_text(*e);
            }
        });
    }
}

// King moves onto attacked squares are not generated: in the first position the pawn covers b8 and
// the white king b7, in the second the queen and king cover g8, g7 and h7.
TEST(Quiets, EmptyListHoldsOnlyTheTerminator) {
    GenPosition capture_only("k7/P7/K7/8/8/8/8/8 b - - 0 1"); // only Kxa7 (a capture) is left
    EXPECT_TRUE(quiets(*capture_only).empty());
    GenPosition stalemate("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(quiets(*stalemate).empty());
}

// ---------------------------------------------------------------------------
// Gain-filtered quiet moves.

std::vector<std::string> by_gain(const Position& pos, int threshold) {
    MoveEntry list[256];
    MoveEntry* end = pos.side == WHITE ? gen_quiet_by_gain_white(pos, list, threshold)
                                       : gen_quiet_by_gain_black(pos, list, threshold);
    EXPECT_EQ(*end, 0u);
    // Entries must fall strictly as whole numbers, so the gain in the upper half decides first and
    // the bits below it break ties. Strictness also rules out duplicates, and an empty list skips
    // the loop.
    for (MoveEntry* e = list; e + 1 < end; e++) EXPECT_GT(e[0], e[1]);
    return described(list, end);
}

std::string g(const char* move, int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "/%08x", uint32_t(value) << 16);
    return move + std::string(buf);
}

// The table index is from * 64 + to, so e2e4 is 12 * 64 + 28 = 796. The piece code is passed
// separately and not taken from the board, which lets a test store a gain under a code that does
// not match the mover.
void set_gain(const Position& pos, int piece, const char* move, int value) {
    thread_tables[pos.thread_index].gain[piece][square_of(move) * 64 + square_of(move + 2)] = int16_t(value);
}

TEST(QuietsByGain, ThresholdAndOrder) {
    GenPosition pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    set_gain(*pos, W_KNIGHT, "g1f3", 10);
    set_gain(*pos, W_KNIGHT, "b1c3", 7);
    set_gain(*pos, W_PAWN, "e2e4", 12);
    set_gain(*pos, W_PAWN, "d2d4", 5);
    set_gain(*pos, W_PAWN, "a2a3", 4);
    set_gain(*pos, W_PAWN, "h2h3", -20);
    // Both c2c3 and b1c3 end on c3, so the origin decides the tie: c2 is square 10 and b1 is
    // square 1.
    set_gain(*pos, W_PAWN, "c2c3", 7);  // equal gains: the larger move code first
    set_gain(*pos, B_PAWN, "e7e5", 50); // the other side's moves are not ours
    EXPECT_EQ(by_gain(*pos, 5), (std::vector<std::string>{g("e2e4", 12), g("g1f3", 10), g("c2c3", 7),
                                                          g("b1c3", 7), g("d2d4", 5)}));
    // The threshold is inclusive: d2d4 with gain 5 is listed at 5 and drops out at 6.
    EXPECT_EQ(by_gain(*pos, 6),
              (std::vector<std::string>{g("e2e4", 12), g("g1f3", 10), g("c2c3", 7), g("b1c3", 7)}));
    EXPECT_EQ(by_gain(*pos, 13), (std::vector<std::string>{}));
    clear_gain();
}

// The unwanted moves get a gain of 50, far above the threshold, so their absence cannot be put
// down to a low score.
TEST(QuietsByGain, NoCastlingCapturesPromotionsOrAttackedKingSquares) {
    GenPosition pos("r3k3/1P6/8/8/8/8/6p1/R3K2R w KQq - 0 1");
    set_gain(*pos, W_KING, "e1g1", 50); // castling
    // The index has no room for the promotion piece, so this one entry applies to every promotion
    // on b8.
    set_gain(*pos, W_PAWN, "b7b8", 50); // promotions
    set_gain(*pos, W_PAWN, "b7a8", 50);
    set_gain(*pos, W_ROOK, "a1a8", 50); // a capture
    set_gain(*pos, W_KING, "e1f2", 50);
    set_gain(*pos, W_KING, "e1f1", 50); // attacked by the pawn on g2
    set_gain(*pos, W_ROOK, "h1g1", 8);
    set_gain(*pos, W_ROOK, "a1d1", 9);
    EXPECT_EQ(by_gain(*pos, 5), (std::vector<std::string>{g("e1f2", 50), g("a1d1", 9), g("h1g1", 8)}));
    clear_gain();
}

TEST(QuietsByGain, BishopCodesAndBlack) {
    GenPosition pos("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    set_gain(*pos, W_BISHOP_DARK, "c1d2", 20);
    set_gain(*pos, W_BISHOP_LIGHT, "f1e2", 30);
    // If the bishop on c1 were looked up under the light-square code, c1b2 would head the list
    // with 99.
    set_gain(*pos, W_BISHOP_LIGHT, "c1b2", 99); // the wrong code for c1
    EXPECT_EQ(by_gain(*pos, 5), (std::vector<std::string>{g("f1e2", 30), g("c1d2", 20)}));
    clear_gain();

    GenPosition black("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    set_gain(*black, B_PAWN, "e7e5", 40);
    set_gain(*black, B_PAWN, "e7e6", 41);
    set_gain(*black, B_KNIGHT, "g8f6", 39);
    // White's gain is the highest stored here, so it would come first if the black generator
    // picked up the other side's moves.
    set_gain(*black, W_PAWN, "e2e4", 60);
    EXPECT_EQ(by_gain(*black, 5), (std::vector<std::string>{g("e7e6", 41), g("e7e5", 40), g("g8f6", 39)}));
    clear_gain();
}

} // namespace
