/*
 * Plays moves and null moves on a test position, compares the resulting fields with expected
 * values and with a recomputation from the board, then takes them back and requires the earlier
 * state to return. Hand-written tables go through one helper that snapshots, makes, checks,
 * unmakes and compares, while the last test drives its own generator through long random games.
 * Makes and unmakes have to pair up in last-in, first-out order, because each make moves on to the
 * next record of the position's state stack and its unmake steps back. The fixture's position is
 * reloaded with place before each sequence. The polling test also changes global variables, which
 * it puts back itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/keys.h"
#include "board/make_move.h"
#include "board_test_util.h"
#include "eval/material.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__; the
// random game test looks at both. The two #if lines stay nested because a compiler without
// __has_feature could not parse the inner one.
#define OSTREL_TEST_SANITIZED 1
#endif
#endif

namespace {

// A byte copy of the Position and of the records up to one past the current,
// compared after unmake. `nodes` counts makes and is left out.
struct Snapshot {
    std::vector<unsigned char> position;
    std::vector<unsigned char> records;
};

// Copies raw bytes, so padding and pointer values take part in later comparisons as well. A
// snapshot therefore only makes sense against another one of the same TestPosition.
Snapshot take(TestPosition& tp) {
    Snapshot s;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(tp.pos.get());
    s.position.assign(p, p + sizeof(Position));
    // The count runs from the first record to the current one inclusive: with state at index 0 one
    // record is copied, at index 3 four.
    size_t n = size_t(tp->state - tp->state_stack) + 1;
    const unsigned char* r = reinterpret_cast<const unsigned char*>(tp->state_stack);
    s.records.assign(r, r + n * sizeof(PositionState));
    return s;
}

void expect_restored(TestPosition& tp, const Snapshot& before, const char* what) {
    Snapshot now = take(tp);
    // A different size means that state did not return to the same record. The fatal check leaves
    // the function here, before contents of unequal length are compared.
    ASSERT_EQ(now.records.size(), before.records.size()) << what << ": state pointer";
    EXPECT_EQ(now.records, before.records) << what << ": records";
    // The ranges below rely on key_history, key_history_count and nodes standing in this order in
    // Position. If the members are reordered, a range can run backwards and its length, being
    // unsigned, would wrap to a huge value.
    const size_t hist = offsetof(Position, key_history);
    const size_t count = offsetof(Position, key_history_count);
    const size_t nodes = offsetof(Position, nodes);
    auto range = [&](size_t a, size_t b) {
        return std::memcmp(now.position.data() + a, before.position.data() + a, b - a) == 0;
    };
    EXPECT_TRUE(range(0, hist)) << what << ": board part of Position";
    EXPECT_TRUE(range(count, nodes)) << what << ": key_history_count / thread_index";
    // Only the entries up to and including the current one are compared, eight bytes each: with a
    // count of 2, entries 0 to 2. Entries beyond that may still hold keys of moves taken back,
    // which is allowed.
    EXPECT_TRUE(range(hist, hist + 8 * (tp->key_history_count + 1))) << what << ": key history";
    // The 8 skips the nodes counter itself, which unmake does not turn back.
    EXPECT_TRUE(range(nodes + 8, sizeof(Position))) << what << ": fields after nodes";
}

// The position_consistent call comes first in the expression, so the reason text is filled in
// before a failure prints it.
void expect_consistent(const Position& pos, const char* what) {
    char why[160];
    EXPECT_TRUE(position_consistent(pos, why, sizeof why)) << what << ": " << why;
}

// The side is read before the call, since the make itself hands the turn to the opponent.
void do_make(Position& pos, Move m) {
    if (pos.side == WHITE)
        make_move_white(pos, m);
    else
        make_move_black(pos, m);
}
void do_unmake(Position& pos, Move m) {
    if (pos.side == WHITE) // the side to move after the move is the opponent of the mover
        unmake_move_black(pos, m);
    else
        unmake_move_white(pos, m);
}

// Makes `m`, checks the incremental fields against the board, runs `check`,
// unmakes and compares with the position before.
template <typename Check> void make_check_unmake(TestPosition& tp, Move m, Check check, const char* what) {
    Snapshot before = take(tp);
    // Records lie side by side in one array, so this pointer stays good after the make and lets
    // the check compare the old record with the new one.
    PositionState* prev = tp->state;
    uint64_t nodes = tp->nodes;
    do_make(*tp, m);
    EXPECT_EQ(tp->state, prev + 1) << what;
    EXPECT_EQ(tp->nodes, nodes + 1) << what;
    EXPECT_EQ(tp->ply, uint8_t(prev == tp->state_stack ? 1 : tp->ply)) << what;
    EXPECT_EQ(tp->state->move, m) << what;
    // The history entry at the count has to be the key of the current position, so make must keep
    // the count and the entry in step.
    EXPECT_EQ(tp->key_history[tp->key_history_count], tp->state->key) << what;
    expect_consistent(*tp, what);
    // The check runs while the move is still on the board. It must leave the position as it found
    // it, or the comparison after the unmake fails.
    check(*tp, *prev, *tp->state);
    do_unmake(*tp, m);
    expect_restored(tp, before, what);
}

class MakeMove : public ::testing::Test {
  protected:
    // Runs before each test body, because loading a position and making moves both use the key
    // tables. It is repeated for every test of the fixture, so the initialisation has to stand
    // being called again.
    void SetUp() override { init_engine_tables(); }
    TestPosition tp;
};

struct Case {
    const char* fen;
    const char* move;
    int kind;
    // Rights are a bit set: 1 and 2 are White's king and queen side, 4 and 8 Black's. After a1a8
    // the value 1 | 4 is left: the rook leaving a1 costs bit 2 and the rook taken on a8 costs bit
    // 8.
    uint8_t castling_after;
    // A target is expected only if an enemy pawn stands beside the square the pawn lands on. With
    // a Black pawn on d4, e2e4 gives e3 and c2c4 gives c3, but b2b4 gives none.
    const char* ep_after; // "" for none
    // Stays 0 for en passant although a pawn leaves the board, because the destination square
    // itself was empty.
    uint8_t captured;
    uint8_t piece_on_to; // after the move
    // From 5, a quiet piece move gives 6, even one that loses castling rights such as e1f1. Pawn
    // moves, captures and castling give 0.
    uint8_t reversible_after;
};

// The position's reversible count starts at 5 in each case.
TEST_F(MakeMove, TableOfMoveKinds) {
    const Case cases[] = {
        // quiet moves, double steps with and without an en-passant neighbour
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", 0, 15, "", 0, W_KNIGHT, 6},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", 0, 15, "", 0, W_PAWN, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", 0, 15, "e3", 0, W_PAWN, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -", "c2c4", 0, 15, "c3", 0, W_PAWN, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -", "b2b4", 0, 15, "", 0, W_PAWN, 0},
        {"rnbqkbnr/pppppppp/8/6P1/8/8/PPPPPP1P/RNBQKBNR b KQkq -", "h7h5", 0, 15, "h6", 0, B_PAWN, 0},
        {"rnbqkbnr/pppppppp/8/P7/8/8/1PPPPPPP/RNBQKBNR b KQkq -", "b7b5", 0, 15, "b6", 0, B_PAWN, 0},
        // captures, rights lost by captures on the corners and by king and rook moves
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", 0, 1 | 4, "", B_ROOK, W_ROOK, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", 0, 2 | 8, "", B_ROOK, W_ROOK, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8h1", 0, 2 | 8, "", W_ROOK, B_ROOK, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", 0, 12, "", 0, W_KING, 6},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "a8b8", 0, 7, "", 0, B_ROOK, 6},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "e4d5", 0, 15, "", B_PAWN, W_PAWN, 0},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", "d8d6", 0, 15, "", 0, B_QUEEN, 6},
        {"4k3/8/8/3n4/8/2B5/8/4K3 w - -", "c3d4", 0, 0, "", 0, W_BISHOP_DARK, 6},
        // castling, both sides, both wings
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", MOVE_CASTLE, 12, "", 0, W_KING, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", MOVE_CASTLE, 12, "", 0, W_KING, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", MOVE_CASTLE, 3, "", 0, B_KING, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", MOVE_CASTLE, 3, "", 0, B_KING, 0},
        // en passant
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", MOVE_EP, 0, "", 0, W_PAWN, 0},
        {"4k3/8/8/8/5pP1/8/8/4K3 b - g3", "f4g3", MOVE_EP, 0, "", 0, B_PAWN, 0},
        // promotions, bishop code by the colour of the square
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8q", 0, 0, "", 0, W_QUEEN, 0},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8r", 0, 0, "", 0, W_ROOK, 0},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8n", 0, 0, "", 0, W_KNIGHT, 0},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8b", 0, 0, "", 0, W_BISHOP_DARK, 0},
        {"4k3/2P5/8/8/8/8/8/4K3 w - -", "c7c8b", 0, 0, "", 0, W_BISHOP_LIGHT, 0},
        {"1r2k2r/2P5/8/8/8/8/8/4K3 w k -", "c7b8b", 0, 4, "", B_ROOK, W_BISHOP_DARK, 0},
        {"r3k2r/1P6/8/8/8/8/8/4K3 w kq -", "b7a8q", 0, 4, "", B_ROOK, W_QUEEN, 0},
        {"4k3/8/8/8/8/8/6p1/4K3 b - -", "g2g1q", 0, 0, "", 0, B_QUEEN, 0},
        {"4k3/8/8/8/8/8/6p1/4K3 b - -", "g2g1b", 0, 0, "", 0, B_BISHOP_DARK, 0},
        {"4k3/8/8/8/8/8/6p1/4K3 b - -", "g2g1n", 0, 0, "", 0, B_KNIGHT, 0},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q -", "b2a1r", 0, 0, "", W_ROOK, B_ROOK, 0},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q -", "b2b1b", 0, 2, "", 0, B_BISHOP_LIGHT, 0},
    };
    for (const Case& c : cases) {
        place(tp, c.fen);
        // Set after place, which loads the record anew, and before the snapshot, so that the
        // unmake has to bring back the 5.
        tp->state->reversible = 5;
        std::string what = std::string(c.fen) + " " + c.move;
        // Promotion rows pass kind 0 because the fifth letter of the move text names the new
        // piece; only castling and en passant need their kind stated.
        Move m = move_of(c.move, c.kind);
        make_check_unmake(
            tp, m,
            [&](Position& pos, const PositionState& prev, const PositionState& st) {
                EXPECT_EQ(st.castling, c.castling_after) << what;
                // 0 can stand for "no target" because it is the index of a1, which is never an
                // en-passant square.
                EXPECT_EQ(st.ep_square, *c.ep_after ? square_of(c.ep_after) : 0) << what;
                EXPECT_EQ(st.captured, c.captured) << what;
                EXPECT_EQ(pos.board[move_to(m)], c.piece_on_to) << what;
                EXPECT_EQ(st.reversible, c.reversible_after) << what;
                // If both keys are equal the expected side becomes 99, which no side has, and the
                // check fails. Otherwise the side is compared with itself and passes.
                EXPECT_EQ(pos.side, prev.key == st.key ? 99 : pos.side) << what; // keys always change
            },
            what.c_str());
    }
}

// Past 255 reversible plies the count stays at 255 instead of wrapping to a
// fresh count, for moves and null moves alike.
TEST_F(MakeMove, ReversibleCountSaturates) {
    place(tp, "4k3/8/8/8/8/8/8/R3K3 w - -");
    tp->state->reversible = 254;
    make_move_white(*tp, move_of("a1a2", 0));
    EXPECT_EQ(tp->state->reversible, 255);
    // The null move and the Black move both start from the record that already holds 255, so each
    // kind of make is tried at the limit.
    make_null_move(*tp);
    EXPECT_EQ(tp->state->reversible, 255);
    unmake_null_move(*tp);
    make_move_black(*tp, move_of("e8d8", 0));
    EXPECT_EQ(tp->state->reversible, 255);
    unmake_move_black(*tp, move_of("e8d8", 0));
    unmake_move_white(*tp, move_of("a1a2", 0));
    // Saturation loses nothing on the way back: each record keeps its own count, and the first one
    // still says 254.
    EXPECT_EQ(tp->state->reversible, 254);
}

TEST_F(MakeMove, CastlingMovesTheRookAndChangesThePawnKeyOnlyByKingAndRights) {
    place(tp, "rnbqkbnr/pppppppp/8/8/8/5NP1/PPPPPPBP/RNBQK2R w KQkq -");
    make_check_unmake(
        tp, move_of("e1g1", MOVE_CASTLE),
        [](Position& pos, const PositionState& prev, const PositionState& st) {
            EXPECT_EQ(pos.board[F1], W_ROOK);
            EXPECT_EQ(pos.board[H1], EMPTY);
            EXPECT_EQ(pos.board[G1], W_KING);
            EXPECT_EQ(pos.white_king_sq, G1);
            EXPECT_EQ(st.castling, CASTLE_BK | CASTLE_BQ);
            EXPECT_EQ(st.reversible, 0);
            // No rook term appears, since the pawn key covers pawns, kings and castling rights
            // only. The rights go from 15 to 12, and as the castling table is linear under XOR,
            // the change is the single entry for 15 ^ 12 = 3, White's two rights.
            EXPECT_EQ(prev.pawn_key ^ st.pawn_key, zobrist_piece[W_KING][E1] ^ zobrist_piece[W_KING][G1] ^
                                                       zobrist_castle[CASTLE_WK | CASTLE_WQ]);
        },
        "white short castling");
    place(tp, "r3kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
    make_check_unmake(
        tp, move_of("e8c8", MOVE_CASTLE),
        [](Position& pos, const PositionState&, const PositionState&) {
            EXPECT_EQ(pos.board[D8], B_ROOK);
            EXPECT_EQ(pos.board[A8], EMPTY);
            EXPECT_EQ(pos.black_king_sq, C8);
        },
        "black long castling");
}

TEST_F(MakeMove, EnPassantRemovesThePawnBehindTheTarget) {
    place(tp, "4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    make_check_unmake(
        tp, move_of("e5d6", MOVE_EP),
        [](Position& pos, const PositionState& prev, const PositionState& st) {
            // The captured pawn stands on d5, one rank behind the target d6, so its square has to
            // be cleared apart from the destination.
            EXPECT_EQ(pos.board[D5], EMPTY);
            EXPECT_EQ(pos.piece_bb[B_PAWN], 0u);
            EXPECT_EQ(st.captured, 0);
            // The material index is the field that shows the capture here: it drops by exactly one
            // Black pawn's increment even though captured is 0.
            EXPECT_EQ(int(st.material_index - prev.material_index), -material_increment[B_PAWN]);
        },
        "en passant");
}

// A promotion sets the flag as soon as the mover already owns a piece of that code, even for
// knights and rooks, of which the start position has two without being flagged. Bishops are
// counted per square colour, so a light one beside a dark one is no second piece.
TEST_F(MakeMove, PromotionToASecondPieceOfAKindIsUnusual) {
    struct {
        const char* fen;
        const char* move;
        bool unusual;
    } rows[] = {
        {"4k3/1P6/8/8/8/8/8/3QK3 w - -", "b7b8q", true},   {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8q", false},
        {"4k3/1P6/8/8/8/8/8/1N2K3 w - -", "b7b8n", true},  {"4k3/1P6/8/8/8/8/8/R3K3 w - -", "b7b8r", true},
        {"4k3/2P5/8/8/8/8/8/2B1K3 w - -", "c7c8b", false}, // the c1 bishop is dark, c8 is light
        {"4k3/2P5/8/8/8/8/8/3BK3 w - -", "c7c8b", true},   {"4k3/8/8/8/8/8/p7/3qK3 b - -", "a2a1q", true},
        {"4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1q", false},
    };
    for (const auto& r : rows) {
        place(tp, r.fen);
        std::string what = std::string(r.fen) + " " + r.move;
        make_check_unmake(
            tp, move_of(r.move),
            [&](Position&, const PositionState&, const PositionState& st) {
                EXPECT_EQ((st.material_index & MATERIAL_UNUSUAL) != 0, r.unusual) << what;
            },
            what.c_str());
    }
}

TEST_F(MakeMove, NullMove) {
    place(tp, "4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    tp->state->reversible = 7;
    tp->state->eval = 40;
    tp->state->eval_positional = 12;
    tp->state->lazy_count = 2;
    // The two low bits of 0x5b are both set, so the later check that they are 0 proves that the
    // null move clears them and does not merely find them empty.
    tp->state->material_flags = tp->state->saved_flags = 0x5b;
    tp->state->white_attacks = 0x1234;
    tp->state->black_king_blockers = 0x99;
    Snapshot before = take(tp);
    PositionState* prev = tp->state;
    make_null_move(*tp);
    PositionState& st = *tp->state;
    EXPECT_EQ(tp->state, prev + 1);
    EXPECT_EQ(tp->side, BLACK);
    EXPECT_EQ(tp->ply, 1);
    EXPECT_EQ(st.move, 0);
    EXPECT_EQ(st.ep_square, 0);
    // Two terms change: the side to move, and the en-passant file of d6, index 3 counting from a =
    // 0. No piece term changes.
    EXPECT_EQ(st.key, prev->key ^ zobrist_side ^ zobrist_ep[3]);
    EXPECT_EQ(st.reversible, 8);
    // 40 seen from the other side is -40, and the expected value lies 5 lower still. The
    // positional part is carried over without a change of sign.
    EXPECT_EQ(st.eval, -45);
    EXPECT_EQ(st.eval_positional, 12);
    EXPECT_EQ(st.lazy_count, 2);
    EXPECT_EQ(st.material_flags & 3, 0);
    // No piece has moved, so the attack and blocker sets of the previous record still hold and are
    // expected unchanged in the new one.
    EXPECT_EQ(st.white_attacks, 0x1234u);
    EXPECT_EQ(st.black_king_blockers, 0x99u);
    EXPECT_EQ(tp->key_history[tp->key_history_count], st.key);
    expect_consistent(*tp, "after null move");
    unmake_null_move(*tp);
    expect_restored(tp, before, "null move");
}

namespace {
int polls_seen = 0;
// Stands in for the real hook, so the test can count the polls and check the depth passed to it.
void count_poll(Position&, int depth) {
    EXPECT_EQ(depth, 0);
    polls_seen++;
}
} // namespace

TEST_F(MakeMove, PollCounterCountsWhiteMovesOfTheMainThreadOnly) {
    place(tp, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    poll_counter = 0;
    polls_seen = 0;
    // The hook is a global shared with the other tests, so the old one is kept and put back at the
    // end. The checks in between are non-fatal, which means the restoring lines are reached even
    // when one fails.
    void (*hook)(Position&, int) = make_poll_hook;
    make_poll_hook = count_poll;
    // Each round ends where it began, so the same four calls stay valid and the state stack never
    // grows beyond two moves. Unmakes lower neither the poll counter nor nodes.
    for (uint64_t i = 0; i < POLL_INTERVAL; i++) {
        make_move_white(*tp, move_of("g1f3"));
        make_move_black(*tp, move_of("g8f6"));
        unmake_move_black(*tp, move_of("g8f6"));
        unmake_move_white(*tp, move_of("g1f3"));
    }
    EXPECT_EQ(poll_counter, POLL_INTERVAL);
    tp->thread_index = 1;
    make_move_white(*tp, move_of("g1f3"));
    unmake_move_white(*tp, move_of("g1f3"));
    EXPECT_EQ(poll_counter, POLL_INTERVAL);
    // Each round makes one White and one Black move, which gives twice the interval, and the
    // single move made as thread 1 adds one. So nodes counts the makes that the poll counter
    // ignores.
    EXPECT_EQ(tp->nodes, 2 * POLL_INTERVAL + 1);
    // 4096 White moves of the main thread poll exactly once; Black's moves and
    // other threads' never do.
    EXPECT_EQ(polls_seen, 1);
    make_poll_hook = hook;
    poll_counter = 0;
}

// ---------------------------------------------------------------------------
// Random games on pseudo-legal moves (test-only generator; kings are never
// captured): every make is checked against the from-scratch fields and every
// unmake against a byte snapshot.

void add(std::vector<Move>& list, int from, Bitboard targets, int kind = MOVE_NORMAL) {
    while (targets) list.push_back(make_move_code(from, pop_lsb(targets), kind));
}

// Legality is not tested: a move may leave the mover's own king attacked. That is enough here,
// since make and unmake have to be exact for such moves too.
std::vector<Move> pseudo_moves(const Position& pos) {
    std::vector<Move> list;
    const int us = pos.side == WHITE ? 0 : 8;
    // Entries 0 and 8 of piece_bb hold all men of White and of Black. 8 - us swaps them: 0 gives 8
    // and 8 gives 0.
    const Bitboard own = pos.piece_bb[us], enemy = pos.piece_bb[8 - us];
    const Bitboard kings = pos.piece_bb[W_KING] | pos.piece_bb[B_KING];
    // Leaving out both kings' squares keeps one king of each colour on the board through a whole
    // game, which the king squares and the consistency check depend on.
    const Bitboard targets = ~own & ~kings;
    for (Bitboard b = own; b;) {
        int s = pop_lsb(b);
        // Black's codes are White's plus 8, so masking with 7 lets one set of case labels serve
        // both colours.
        switch (pos.board[s] & 7) {
        case W_PAWN: {
            // Pawns never stand on their last rank, because reaching it always promotes. So the
            // square one step ahead is always on the board.
            int up = us ? -8 : 8, to = s + up;
            Bitboard caps = (us ? BLACK_PAWN_ATTACKS[s] : WHITE_PAWN_ATTACKS[s]) & enemy & ~kings;
            Bitboard push = pos.board[to] ? 0 : bit(to);
            bool promo = rank_of(to) == 0 || rank_of(to) == 7;
            if (promo) {
                // The promotion kinds lie 0x1000 apart, so the loop gives each capture and push
                // once for every piece to promote to.
                for (int k = MOVE_PROMO_N; k <= MOVE_PROMO_Q; k += 0x1000) add(list, s, caps | push, k);
            } else {
                add(list, s, caps | push);
                int start = us ? 6 : 1;
                // The square two steps ahead is read only after the start rank has been confirmed;
                // from a later rank, to + up could lie outside the board.
                if (push && rank_of(s) == start && !pos.board[to + up]) add(list, s, bit(to + up));
                int ep = pos.state->ep_square;
                if (ep && ((us ? BLACK_PAWN_ATTACKS[s] : WHITE_PAWN_ATTACKS[s]) & bit(ep)))
                    add(list, s, bit(ep), MOVE_EP);
            }
            break;
        }
        case W_KNIGHT:
            add(list, s, KNIGHT_ATTACKS[s] & targets);
            break;
        case W_KING:
            add(list, s, KING_ATTACKS[s] & targets);
            break;
        case W_BISHOP_LIGHT:
        case W_BISHOP_DARK:
            add(list, s, bishop_attacks(pos, s) & targets);
            break;
        case W_ROOK:
            add(list, s, rook_attacks(pos, s) & targets);
            break;
        case W_QUEEN:
            add(list, s, queen_attacks(pos, s) & targets);
            break;
        }
    }
    const uint8_t c = pos.state->castling;
    const int home = us ? E8 : E1;
    // The rights bit alone vouches for king and rook standing on their home squares. Attacked
    // squares are not looked at, so castling out of or through check is generated as well.
    if ((c & (us ? CASTLE_BK : CASTLE_WK)) && !(pos.occupied & (bit(home + 1) | bit(home + 2))))
        list.push_back(make_move_code(home, home + 2, MOVE_CASTLE));
    // Three squares have to be empty here against two on the king side: the rook also crosses the
    // b-file square, home - 3, which the king never touches.
    if ((c & (us ? CASTLE_BQ : CASTLE_WQ)) &&
        !(pos.occupied & (bit(home - 1) | bit(home - 2) | bit(home - 3))))
        list.push_back(make_move_code(home, home - 2, MOVE_CASTLE));
    return list;
}

TEST_F(MakeMove, RandomGamesKeepEveryFieldExact) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "4k3/PPPPPPPP/8/8/8/8/pppppppp/4K3 w - -",
    };
    // The seed is fixed and the raw output is used without a distribution, so the same games are
    // played on every run and a reported game, ply and move can be found again.
    std::mt19937 rng(2024);
#if defined(__SANITIZE_ADDRESS__) || defined(OSTREL_TEST_SANITIZED)
    // Six games still visit all five start positions, as g % 5 runs 0 to 4 and then 0 again.
    // Without the sanitizer, 40 games use each of them eight times.
    const int games = 6;
#else
    const int games = 40;
#endif
    for (int g = 0; g < games; g++) {
        place(tp, starts[g % 5]);
        std::vector<Move> played;
        for (int ply = 0; ply < 160; ply++) {
            auto moves = pseudo_moves(*tp);
            if (moves.empty()) break;
            // Every move of this node is made and taken back once ...
            for (Move m : moves) {
                Snapshot before = take(tp);
                do_make(*tp, m);
                char why[160];
                // Fatal checks are used in this loop because later moves would start from a
                // damaged position and only bury the first failure under others.
                ASSERT_TRUE(position_consistent(*tp, why, sizeof why))
                    << "game " << g << " ply " << ply << " move " << m << ": " << why;
                do_unmake(*tp, m);
                Snapshot after = take(tp);
                ASSERT_EQ(after.records, before.records) << "game " << g << " ply " << ply << " move " << m;
                // Compares only the bytes in front of key_history, so the nodes counter and
                // outdated history entries need no special care here.
                ASSERT_EQ(std::memcmp(after.position.data(), before.position.data(),
                                      offsetof(Position, key_history)),
                          0)
                    << "game " << g << " ply " << ply << " move " << m;
            }
            // ... then one of them is played, with a null move now and then.
            if (rng() % 16 == 0) {
                make_null_move(*tp);
                // 0 marks a null move in the list, the same value a null move leaves in its
                // record's move field. The way back uses it to choose the matching unmake.
                played.push_back(0);
                continue;
            }
            Move m = moves[rng() % moves.size()];
            do_make(*tp, m);
            played.push_back(m);
        }
        // Take the whole game back to its first record.
        while (!played.empty()) {
            Move m = played.back();
            played.pop_back();
            if (m)
                do_unmake(*tp, m);
            else
                unmake_null_move(*tp);
        }
        // With every make undone, the state pointer is at the first record and ply is 0 again; a
        // make without its unmake, or one unmake too many, would show here.
        EXPECT_EQ(tp->state, tp->state_stack);
        EXPECT_EQ(tp->ply, 0);
        expect_consistent(*tp, "back at the start");
    }
}

} // namespace
