// Move picker, pseudo-legality test, quiet sort and the history/killer
// bookkeeping. The picker is checked against an independent statement of its
// order built from the generators' lists on many positions, and
// is_pseudo_legal against the generators for every 15-bit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <random>
#include <vector>

#include "movegen/see.h"
#include "movegen_test_util.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int SCALE = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SCALE = 1;
#else
constexpr int SCALE = 4;
#endif
#else
constexpr int SCALE = 4;
#endif

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/1P4P1/8/2pP4/8/8/1p4p1/4K3 w - c6 0 1",
};

bool in_check(const Position& pos) {
    return pos.side == WHITE ? pos.state->white_king_checkers != 0 : pos.state->black_king_checkers != 0;
}
bool pseudo_legal(const Position& pos, uint32_t m) {
    return pos.side == WHITE ? is_pseudo_legal_white(pos, m) : is_pseudo_legal_black(pos, m);
}
uint32_t next(Position& pos, MovePicker& mp) {
    return pos.side == WHITE ? next_move_white(pos, mp) : next_move_black(pos, mp);
}
bool see_side(const Position& pos, uint32_t m) {
    return pos.side == WHITE ? see_white(pos, m) : see_black(pos, m);
}
Bitboard enemy_pieces(const Position& pos) {
    return pos.piece_bb[pos.side == WHITE ? BLACK_PIECES : WHITE_PIECES];
}
Bitboard enemy_attacks(const Position& pos) {
    return pos.side == WHITE ? pos.state->black_attacks : pos.state->white_attacks;
}

std::vector<MoveEntry> captures(const Position& pos, Bitboard targets) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_captures_white(pos, list, targets) : gen_captures_black(pos, list, targets);
    return std::vector<MoveEntry>(list, end);
}
std::vector<MoveEntry> quiets(const Position& pos) {
    MoveEntry list[256];
    MoveEntry* end = pos.side == WHITE ? gen_quiet_white(pos, list) : gen_quiet_black(pos, list);
    return std::vector<MoveEntry>(list, end);
}
std::vector<MoveEntry> quiet_checks(const Position& pos, Bitboard mask) {
    MoveEntry list[256];
    MoveEntry* end =
        pos.side == WHITE ? gen_quiet_checks_white(pos, list, mask) : gen_quiet_checks_black(pos, list, mask);
    return std::vector<MoveEntry>(list, end);
}

void sort_desc(std::vector<MoveEntry>& v) { std::sort(v.begin(), v.end(), std::greater<MoveEntry>()); }

MovePicker* new_picker(int stage, uint32_t hash, Bitboard target = 0, int threshold = 0) {
    static MovePicker mp;
    mp = MovePicker{};
    mp.stage = stage;
    mp.hash_move = int32_t(hash);
    mp.target_mask = target;
    mp.gain_threshold = threshold;
    return &mp;
}

std::vector<uint32_t> drain(Position& pos, MovePicker& mp) {
    std::vector<uint32_t> out;
    for (uint32_t e; (e = next(pos, mp)) != 0;) out.push_back(e & MOVE_MASK);
    return out;
}

std::vector<uint32_t> moves_of(const std::vector<MoveEntry>& v) {
    std::vector<uint32_t> out;
    for (MoveEntry e : v) out.push_back(e & MOVE_MASK);
    return out;
}

// The main sequence as a list: hash move, good captures best first, the two
// killers, quiet moves by key, captures that failed the exchange test.
std::vector<uint32_t> expected_main(const Position& pos, uint32_t hash, uint32_t k1, uint32_t k2) {
    std::vector<uint32_t> out;
    if (hash && pseudo_legal(pos, hash)) out.push_back(hash);
    std::vector<MoveEntry> caps = captures(pos, enemy_pieces(pos)), bad;
    sort_desc(caps);
    for (MoveEntry e : caps) {
        if ((e & MOVE_MASK) == hash) continue;
        if ((e & CATEGORY_MASK) || see_side(pos, e))
            out.push_back(e & MOVE_MASK);
        else
            bad.push_back(e);
    }
    for (uint32_t k : {k1, k2})
        if (k && k != hash && pos.board[move_to(k)] == EMPTY && pseudo_legal(pos, k)) out.push_back(k);
    std::vector<MoveEntry> q = quiets(pos);
    sort_desc(q);
    for (MoveEntry e : q) {
        const uint32_t m = e & MOVE_MASK;
        if (m != hash && m != k1 && m != k2) out.push_back(m);
    }
    for (MoveEntry e : bad) out.push_back(e & MOVE_MASK);
    return out;
}

// ---------------------------------------------------------------------------
TEST(SortQuietMovesTest, RemovesTheThreeAndSortsDescending) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; round++) {
        const int n = int(rng() % 40);
        std::vector<MoveEntry> list;
        std::vector<uint32_t> used;
        for (int i = 0; i < n; i++) {
            uint32_t m;
            do m = 1 + rng() % 0x7ffe;
            while (std::find(used.begin(), used.end(), m) != used.end());
            used.push_back(m);
            list.push_back(((rng() % 4) << 16) | (rng() & 0x8000) | m); // many equal keys
        }
        auto pick = [&]() -> uint32_t { return n && rng() % 3 ? used[rng() % n] : 0; };
        const uint32_t h = pick(), k1 = pick(), k2 = pick();
        std::vector<MoveEntry> want;
        for (MoveEntry e : list)
            if ((e & MOVE_MASK) != h && (e & MOVE_MASK) != k1 && (e & MOVE_MASK) != k2) want.push_back(e);
        sort_desc(want);
        want.resize(list.size() + 1, 0);
        std::vector<MoveEntry> got = list;
        got.push_back(0);
        sort_quiet_moves(got.data(), got.data() + n, h, k1, k2);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST(HistoryTest, RewardPenaltyAndKillers) {
    init_engine_tables();
    reset_history();
    Position pos{};
    pos.thread_index = 3;
    history_reward(pos, W_KNIGHT, F3, 8);
    EXPECT_EQ(thread_tables[3].history[W_KNIGHT][F3], 4024); // 2048 + 63232 * 8 / 256
    EXPECT_EQ(thread_tables[0].history[W_KNIGHT][F3], HISTORY_START);
    for (int i = 0; i < 1000; i++) history_reward(pos, W_KNIGHT, F3, 250);
    EXPECT_LE(thread_tables[3].history[W_KNIGHT][F3], 65280);
    EXPECT_GT(thread_tables[3].history[W_KNIGHT][F3], 65000);
    history_penalty(pos, B_ROOK, D8, 8);
    EXPECT_EQ(thread_tables[3].history[B_ROOK][D8], 2048 - 2048 * 8 / 256);
    reset_history();
    EXPECT_EQ(thread_tables[3].history[W_KNIGHT][F3], HISTORY_START);

    PositionState st{};
    update_killers(&st, 100);
    update_killers(&st, 200);
    EXPECT_EQ(st.killer1, 200);
    EXPECT_EQ(st.killer2, 100);
    update_killers(&st, 200); // the killers stay distinct
    EXPECT_EQ(st.killer1, 200);
    EXPECT_EQ(st.killer2, 100);
}

// ---------------------------------------------------------------------------
// Hand-made position: Bd2xb4 takes a knight (category 1, no exchange test),
// Qa2xd5 takes a pawn defended by c6 (fails the exchange test).
const char* const PICK_FEN = "4k3/8/2p5/3p4/1n6/8/Q2B4/4K3 w - - 0 1";

TEST(MovePickerTest, GoodCapturesFirstBadCapturesLast) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    MovePicker& mp = *new_picker(PICK_HASH, 0);
    std::vector<uint32_t> got = drain(pos, mp);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(move_text(got.front()), "d2b4");
    EXPECT_EQ(move_text(got.back()), "a2d5");
    EXPECT_EQ(got, expected_main(pos, 0, 0, 0));
    // After the end the picker keeps answering 0, and its stage tells which
    // sequence ran.
    EXPECT_EQ(next(pos, mp), 0u);
    EXPECT_EQ(next(pos, mp), 0u);
    EXPECT_EQ(mp.stage, PICK_BAD_CAPTURES);
}

TEST(MovePickerTest, HashMoveAndKillers) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    const uint32_t qxd5 = make_move_code(A2, D5), bxb4 = make_move_code(D2, B4);
    const uint32_t ke2 = make_move_code(E1, E2), be3 = make_move_code(D2, E3), ng5 = make_move_code(G1, H3);

    // A capturing hash move comes first and only once.
    {
        MovePicker& mp = *new_picker(PICK_HASH, qxd5);
        std::vector<uint32_t> got = drain(pos, mp);
        EXPECT_EQ(got.front(), qxd5);
        EXPECT_EQ(std::count(got.begin(), got.end(), qxd5), 1);
        EXPECT_EQ(got, expected_main(pos, qxd5, 0, 0));
    }
    // A quiet hash move is removed from the quiet list; the killers come right
    // after the good captures. A killer that is a capture here (Bxb4) is not
    // offered as a killer, and one that cannot be played (no knight on g1) is
    // dropped.
    pos.state->killer1 = uint16_t(bxb4);
    pos.state->killer2 = uint16_t(be3);
    {
        MovePicker& mp = *new_picker(PICK_HASH, ke2);
        std::vector<uint32_t> got = drain(pos, mp);
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[0], ke2);
        EXPECT_EQ(got[1], bxb4);
        EXPECT_EQ(got[2], be3);
        for (uint32_t m : {ke2, bxb4, be3})
            EXPECT_EQ(std::count(got.begin(), got.end(), m), 1) << move_text(m);
        EXPECT_EQ(got, expected_main(pos, ke2, bxb4, be3));
    }
    pos.state->killer1 = uint16_t(ng5);
    pos.state->killer2 = 0;
    {
        MovePicker& mp = *new_picker(PICK_HASH, ng5); // an impossible hash move is not returned
        std::vector<uint32_t> got = drain(pos, mp);
        EXPECT_EQ(std::count(got.begin(), got.end(), ng5), 0);
        EXPECT_EQ(got, expected_main(pos, ng5, ng5, 0));
    }
    pos.state->killer1 = 0;
}

TEST(MovePickerTest, QuietMovesByHistory) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    reset_history();
    thread_tables[pos.thread_index].history[W_KING][F1] = 9000;
    thread_tables[pos.thread_index].history[W_QUEEN][A8] = 8000;
    MovePicker& mp = *new_picker(PICK_HASH, 0);
    std::vector<uint32_t> got = drain(pos, mp);
    // Captures: Bxb4 only (Qxd5 is put aside); then the quiet moves by history.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(move_text(got[1]), "e1f1");
    EXPECT_EQ(move_text(got[2]), "a2a8");
    EXPECT_EQ(got, expected_main(pos, 0, 0, 0));
    reset_history();
}

TEST(MovePickerTest, TargetSequence) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    // Captures onto the target only, no exchange test, then quiet checks
    // outside the target set.
    MovePicker& mp = *new_picker(PICK_TARGET_HASH, 0, bit(D5));
    std::vector<uint32_t> got = drain(pos, mp);
    std::vector<MoveEntry> caps = captures(pos, bit(D5));
    sort_desc(caps);
    std::vector<uint32_t> want = moves_of(caps);
    for (uint32_t m : moves_of(quiet_checks(pos, bit(D5)))) want.push_back(m);
    EXPECT_EQ(got, want);
    EXPECT_EQ(mp.stage, PICK_TARGET_CHECKS);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(move_text(got[0]), "a2d5"); // the losing capture is not put aside

    // With a hash move: first, and skipped among the captures.
    MovePicker& mh = *new_picker(PICK_TARGET_HASH, make_move_code(A2, D5), bit(D5));
    std::vector<uint32_t> got2 = drain(pos, mh);
    EXPECT_EQ(got2, want);
}

TEST(MovePickerTest, GainSequence) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    clear_gain();
    const int t = int(pos.thread_index);
    thread_tables[t].gain[W_KING][E1 * 64 + F2] = 40;
    thread_tables[t].gain[W_QUEEN][A2 * 64 + A5] = 90;
    thread_tables[t].gain[W_QUEEN][A2 * 64 + A6] = 39; // below the threshold

    MovePicker& mp = *new_picker(PICK_GAIN_HASH, 0, 0, 40);
    std::vector<uint32_t> got = drain(pos, mp);
    std::vector<MoveEntry> caps = captures(pos, enemy_pieces(pos));
    sort_desc(caps);
    std::vector<uint32_t> want = moves_of(caps); // Qxd5 among them: nothing put aside
    for (uint32_t m : moves_of(quiet_checks(pos, enemy_pieces(pos)))) want.push_back(m);
    want.push_back(make_move_code(A2, A5));
    want.push_back(make_move_code(E1, F2));
    EXPECT_EQ(got, want);

    // A threshold above every gain value yields no quiet move.
    MovePicker& none = *new_picker(PICK_GAIN_HASH, 0, 0, 30000);
    std::vector<uint32_t> got2 = drain(pos, none);
    want.resize(want.size() - 2);
    EXPECT_EQ(got2, want);
    EXPECT_EQ(none.stage, PICK_GAIN_QUIET);
    clear_gain();
}

TEST(MovePickerTest, ListStage) {
    GenPosition g(PICK_FEN);
    Position& pos = *g;
    MovePicker& mp = *new_picker(PICK_LIST, 0);
    mp.moves[0] = make_move_code(E1, E2);
    mp.moves[1] = make_move_code(A2, A3);
    mp.moves[2] = 0;
    EXPECT_EQ(drain(pos, mp), (std::vector<uint32_t>{make_move_code(E1, E2), make_move_code(A2, A3)}));
    EXPECT_EQ(next(pos, mp), 0u);
    EXPECT_EQ(mp.stage, PICK_LIST);
    // A picker set to PICK_DONE answers 0.
    mp.stage = PICK_DONE;
    EXPECT_EQ(next(pos, mp), 0u);
}

// Every move handed out by the main sequence, with random hash moves and
// killers, on positions from random games: order as stated, each move once.
TEST(MovePickerTest, MainSequenceOnRandomPositions) {
    std::mt19937 rng(11);
    int positions = 0;
    for (const char* fen : FENS)
        random_playouts(fen, 2 * SCALE, 60, 1234, [&](Position& pos) {
            if (in_check(pos)) return;
            positions++;
            std::vector<MoveEntry> all = captures(pos, enemy_pieces(pos));
            for (MoveEntry e : quiets(pos)) all.push_back(e);
            auto random_move = [&]() -> uint32_t {
                switch (rng() % 3) {
                case 0:
                    return 0;
                case 1:
                    return all.empty() ? 0 : all[rng() % all.size()] & MOVE_MASK;
                default:
                    return rng() & MOVE_MASK;
                }
            };
            const uint32_t h = random_move(), k1 = random_move();
            uint32_t k2 = random_move();
            if (k2 == k1) k2 = 0;
            const uint16_t old1 = pos.state->killer1, old2 = pos.state->killer2;
            pos.state->killer1 = uint16_t(k1);
            pos.state->killer2 = uint16_t(k2);
            MovePicker& mp = *new_picker(PICK_HASH, h);
            std::vector<uint32_t> got = drain(pos, mp);
            ASSERT_EQ(got, expected_main(pos, h, k1, k2));
            pos.state->killer1 = old1;
            pos.state->killer2 = old2;
        });
    EXPECT_GT(positions, 100);
}

// ---------------------------------------------------------------------------
// is_pseudo_legal against the generators, for all 32768 codes.
//
// Not in check, the two agree except for one intended difference: the capture
// generator writes king captures of defended pieces (legality is left to the
// caller), while a stored king move must not step into an attack.
//
// In check the generator is the evasion generator. A code the test accepts but
// the evasions lack must leave the own king attacked once made, except the one
// case the evasion generator leaves out on purpose: an en-passant capture that
// blocks a slider's check.
TEST(PseudoLegalTest, AgreesWithTheGenerators) {
    int positions = 0, checked = 0, king_captures = 0, leaves_in_check = 0, ep_blocks = 0;
    for (const char* fen : FENS)
        random_playouts(fen, 2 * SCALE, 70, 99, [&](Position& pos) {
            positions++;
            const bool check = in_check(pos);
            checked += check;
            MoveEntry list[256];
            MoveEntry* end =
                pos.side == WHITE ? gen_pseudo_legal<WHITE>(pos, list) : gen_pseudo_legal<BLACK>(pos, list);
            std::bitset<32768> generated;
            for (MoveEntry* e = list; e < end; e++) generated.set(*e & MOVE_MASK);
            const int own_king = pos.side == WHITE ? W_KING : B_KING;
            for (uint32_t m = 0; m < 32768; m++) {
                const bool pl = pseudo_legal(pos, m), gen = generated[m];
                if (pl == gen) continue;
                const std::string text = move_text(m) + " kind " + std::to_string(move_kind(m) >> 12);
                if (gen) {
                    ASSERT_FALSE(check) << "evasion rejected: " << text;
                    ASSERT_TRUE(pos.board[move_from(m)] == own_king && pos.board[move_to(m)] != EMPTY &&
                                (enemy_attacks(pos) & bit(move_to(m))))
                        << "generated but rejected: " << text;
                    king_captures++;
                    continue;
                }
                ASSERT_TRUE(check) << "accepted but not generated: " << text;
                const bool safe = make_and_test(pos, Move(m));
                unmake(pos, Move(m));
                if (!safe) {
                    leaves_in_check++;
                    continue;
                }
                ASSERT_EQ(move_kind(m), MOVE_EP) << "an answer to the check the evasions lack: " << text;
                ep_blocks++;
            }
        });
    EXPECT_GT(positions, 500);
    EXPECT_GT(checked, 10);
    EXPECT_GT(leaves_in_check, 0);
    RecordProperty("differences", std::to_string(king_captures) + " king captures, " +
                                      std::to_string(leaves_in_check) + " leave the king attacked, " +
                                      std::to_string(ep_blocks) + " en-passant blocks");
    std::printf("%d positions (%d in check): %d king captures, %d leave the king attacked, %d ep blocks\n",
                positions, checked, king_captures, leaves_in_check, ep_blocks);
}

// Stored moves whose kind the piece cannot carry are rejected: playing them
// would corrupt the board.
TEST(PseudoLegalTest, KindsThePieceCannotCarry) {
    struct Case {
        const char* fen;
        uint32_t move;
        bool expected;
    } cases[] = {
        // Pawns: promotion kind only onto the last rank, and required there.
        {"7k/4P3/8/8/8/8/4P3/4K3 w - - 0 1", make_move_code(E7, E8, MOVE_PROMO_Q), true},
        {"7k/4P3/8/8/8/8/4P3/4K3 w - - 0 1", make_move_code(E7, E8), false},
        {"7k/4P3/8/8/8/8/4P3/4K3 w - - 0 1", make_move_code(E2, E3, MOVE_PROMO_Q), false},
        {"7k/4P3/8/8/8/8/4P3/4K3 w - - 0 1", make_move_code(E2, E4), true},
        {"7k/4P3/8/8/8/8/4P3/4K3 w - - 0 1", make_move_code(E2, E4, MOVE_CASTLE), false},
        {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", make_move_code(E2, E4), false}, // blocked double step
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", make_move_code(E2, E4), false}, // occupied destination
        // En passant only onto ep_square, from a square that attacks it.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", make_move_code(E5, D6, MOVE_EP), true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", make_move_code(E5, D6, MOVE_EP), false},
        // No pawn capture wraps round the board edge (h4 is a6 - 9).
        {"4k3/8/8/pP6/7P/8/8/4K3 w - a6 0 1", make_move_code(H4, A6, MOVE_EP), false},
        {"4k3/8/p7/8/7P/8/8/4K3 w - - 0 1", make_move_code(H4, A6), false},
        {"4k3/8/8/1p6/P7/8/8/4K3 w - - 0 1", make_move_code(A4, B5), true},
        // Pieces carry the plain kind only.
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", make_move_code(G1, F3), true},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", make_move_code(G1, F3, MOVE_PROMO_Q), false},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", make_move_code(G1, F3, MOVE_EP), false},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", make_move_code(E1, E2, MOVE_CASTLE), false},
        // Castling: from the king's square, not out of check, not through attack.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move_code(E1, G1, MOVE_CASTLE), true},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move_code(E1, C1, MOVE_CASTLE), true},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move_code(E1, G1), false},
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", make_move_code(E1, G1, MOVE_CASTLE), false},
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", make_move_code(E1, C1, MOVE_CASTLE), false}, // b1 occupied
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move_code(D1, G1, MOVE_CASTLE), false},
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", make_move_code(E1, C1, MOVE_CASTLE),
         true}, // b1 may be attacked
        {"4k3/8/8/8/8/8/2r5/R3K2R w KQ - 0 1", make_move_code(E1, C1, MOVE_CASTLE), false},
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", make_move_code(E1, G1, MOVE_CASTLE), false}, // in check
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", make_move_code(E8, G8, MOVE_CASTLE), true},
        {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", make_move_code(E8, G8, MOVE_CASTLE), false},
        // Nothing may capture an own piece.
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", make_move_code(H1, E1), false},
        // King steps avoid attacked squares.
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", make_move_code(E1, D1), true},
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", make_move_code(E1, E2), false},
    };
    for (const Case& c : cases) {
        GenPosition g(c.fen);
        EXPECT_EQ(pseudo_legal(*g, c.move), c.expected)
            << c.fen << " " << move_text(c.move) << " kind " << (move_kind(c.move) >> 12);
    }
}

} // namespace
