// The "position" command: startpos and fen, move matching (castling, en
// passant, promotions), the fatal cases, the counters it keeps, and games far
// longer than the root state stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/colour.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/verify.h"
#include "eval/attack_maps.h"
#include "eval/evaluate.h"
#include "movegen/perft.h"
#include "shell/position_cmd.h"
#include "shell/uci.h"
#include "support/engine_fixture.h"

namespace {

struct Root : TestPosition {
    void command(const std::string& text) { position_command(*pos, text.c_str()); }
};

// Concatenation by append (GCC 12 warns falsely about operator+ chains at -O3).
std::string cat(const char* a, const std::string& b, const char* c = "") {
    std::string s(a);
    s.append(b);
    s.append(c);
    return s;
}

void expect_same_position(const Position& a, const Position& b, const std::string& what) {
    EXPECT_EQ(std::memcmp(a.board, b.board, 64), 0) << what;
    EXPECT_EQ(std::memcmp(a.piece_bb, b.piece_bb, sizeof a.piece_bb), 0) << what;
    EXPECT_EQ(a.occupied, b.occupied) << what;
    EXPECT_EQ(a.occupied_files, b.occupied_files) << what;
    EXPECT_EQ(a.occupied_a8h1, b.occupied_a8h1) << what;
    EXPECT_EQ(a.occupied_a1h8, b.occupied_a1h8) << what;
    EXPECT_EQ(a.side, b.side) << what;
    EXPECT_EQ(a.white_king_sq, b.white_king_sq) << what;
    EXPECT_EQ(a.black_king_sq, b.black_king_sq) << what;
    EXPECT_EQ(a.state->key, b.state->key) << what;
    EXPECT_EQ(a.state->pawn_key, b.state->pawn_key) << what;
    EXPECT_EQ(a.state->material_index & ~MATERIAL_UNUSUAL, b.state->material_index & ~MATERIAL_UNUSUAL)
        << what;
    EXPECT_EQ(a.state->pst_score, b.state->pst_score) << what;
    EXPECT_EQ(a.state->castling, b.state->castling) << what;
    EXPECT_EQ(a.state->ep_square, b.state->ep_square) << what;
    EXPECT_EQ(a.state->reversible, b.state->reversible) << what;
    EXPECT_EQ(a.state->white_attacks, b.state->white_attacks) << what;
    EXPECT_EQ(a.state->black_attacks, b.state->black_attacks) << what;
}

void expect_consistent(const Position& pos, const std::string& what) {
    char why[160];
    EXPECT_TRUE(position_consistent(pos, why, sizeof why)) << what << ": " << why;
    EXPECT_EQ(pos.key_history_count, uint64_t(pos.state - pos.state_stack)) << what;
    for (uint64_t i = 0; i <= pos.key_history_count; i++)
        ASSERT_EQ(pos.key_history[i], pos.state_stack[i].key) << what << " record " << i;
}

// ---------------------------------------------------------------------------
TEST(PositionCommandTest, StartposAndFenAgree) {
    struct Case {
        const char* moves;
        const char* fen;
    } cases[] = {
        {"", START_FEN},
        {"e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
        {"e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
         "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6"},
        // Castling both ways, king moves losing rights, en passant both ways.
        {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8",
         "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w - - 0 6"},
        {"e2e4 a7a6 e4e5 d7d5 e5d6", "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
        {"a2a3 e7e5 a3a4 e5e4 d2d4 e4d3", "rnbqkbnr/pppp1ppp/8/8/P7/3p4/1PP1PPPP/RNBQKBNR w KQkq - 0 4"},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8",
         "2kr1bnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR w - - 0 6"},
        {"e2e4 e7e5 e1e2 e8e7", "rnbq1bnr/ppppkppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3"},
    };
    for (const Case& c : cases) {
        Root a, b;
        a.command(cat("startpos moves ", c.moves));
        b.command(cat("fen ", c.fen));
        expect_same_position(*a, *b, c.moves);
        expect_consistent(*a, c.moves);
        EXPECT_EQ(a->ply, 0);
    }
}

TEST(PositionCommandTest, CastlingAndPromotionsAreMatched) {
    Root r;
    r.command("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8");
    EXPECT_EQ(r->board[C1], W_KING);
    EXPECT_EQ(r->board[D1], W_ROOK);
    EXPECT_EQ(r->board[G8], B_KING);
    EXPECT_EQ(r->board[F8], B_ROOK);
    EXPECT_EQ(r->state->castling, 0);
    expect_consistent(*r, "castling");

    struct Promo {
        const char* move;
        int square, piece;
    } promos[] = {
        {"e7e8q", E8, W_QUEEN},  {"e7e8r", E8, W_ROOK},  {"e7e8b", E8, W_BISHOP_LIGHT},
        {"e7e8n", E8, W_KNIGHT}, {"e7d8q", D8, W_QUEEN}, {"e7d8b", D8, W_BISHOP_DARK},
        {"e7d8n", D8, W_KNIGHT}, {"e7d8r", D8, W_ROOK},
    };
    for (const Promo& p : promos) {
        Root q;
        q.command(cat("fen 3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves ", p.move));
        EXPECT_EQ(q->board[p.square], p.piece) << p.move;
        EXPECT_EQ(q->board[E7], EMPTY) << p.move;
        expect_consistent(*q, p.move);
    }
    Root bq;
    bq.command("fen 4k3/8/8/8/8/8/3p4/2R3K1 b - - 0 1 moves d2c1n");
    EXPECT_EQ(bq->board[C1], B_KNIGHT);
    expect_consistent(*bq, "d2c1n");
}

TEST(PositionCommandTest, CountersPlyAndGain) {
    Root r;
    r->nodes = 777;
    poll_counter = 5000;
    r->ply = 9;
    r.command("startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3");
    EXPECT_EQ(r->nodes, 777u);   // replaying a game counts no nodes
    EXPECT_EQ(poll_counter, 1u); // and never reaches a poll
    EXPECT_EQ(r->ply, 0);

    thread_tables[0].gain[W_KNIGHT][G1 * 64 + F3] = 12;
    new_game_pending = false;
    r.command("startpos");
    EXPECT_EQ(thread_tables[0].gain[W_KNIGHT][G1 * 64 + F3], 12);
    new_game_pending = true;
    r.command("startpos");
    EXPECT_EQ(thread_tables[0].gain[W_KNIGHT][G1 * 64 + F3], 0);
    new_game_pending = false;

    // Without "startpos" or "fen" the moves go onto the current position.
    r.command("moves e2e4");
    EXPECT_EQ(r->board[E4], W_PAWN);
    EXPECT_EQ(r->side, BLACK);
}

// ---------------------------------------------------------------------------
void command_to_stderr(const std::string& text) {
    dup2(2, 1);
    Root r;
    r.command(text);
    std::fflush(stdout);
    std::exit(0);
}

TEST(PositionCommandTest, UnplayableMovesEndTheProcess) {
    struct Case {
        const char* command;
        const char* word;
    } cases[] = {
        {"startpos moves e2e4 e7e5 e2e5", "e2e5"},                    // no piece there
        {"startpos moves e2e5", "e2e5"},                              // not a pawn move
        {"fen 7k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", "e7e8"},    // promotion letter missing
        {"fen 7k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8k", "e7e8k"},  // no such promotion
        {"fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3", "e2d3"}, // pinned bishop
        {"fen 4k3/8/8/8/8/8/8/r3K3 w - - 0 1 moves e1d1", "e1d1"},    // king into an attack
        {"fen 4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1 moves d2f3", "d2f3"}, // pinned knight
        {"fen 4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1 moves e1c1", "e1c1"},  // castling out of check
        {"fen 4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1 moves e5d6", "e5d6"},  // no en passant right
        {"startpos moves e2", "e2"},                                  // too short to name a move
        {"startpos moves z9e4", "z9e4"},
        {"startpos moves e2e4 e7e5 e1g1", "e1g1"}, // castling through pieces
    };
    for (const Case& c : cases)
        EXPECT_EXIT(command_to_stderr(c.command), ::testing::ExitedWithCode(1),
                    ::testing::Eq(cat("*** ERRORE ***\nmoves? ", c.word, "\n")))
            << c.command;
}

TEST(PositionCommandTest, BadFenEndsTheProcess) {
    EXPECT_EXIT(command_to_stderr("fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1"), ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("*** FEN ERR ***\nFEN wb x\n")));
    EXPECT_EXIT(command_to_stderr("fen 4k3/8/8/8/8/8/8/4K3 w KQ - 0 1 moves e1e2"),
                ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("*** ERRORE ***\nerrore posizionale: arrocco illegale\n")));
    EXPECT_EXIT(command_to_stderr("fen 4k3/8/8/8/8/8/8/4K3"), ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("*** FEN ERR ***\nFEN wb \n")));
}

// ---------------------------------------------------------------------------
// Long games. A random legal game is played on a scratch position whose stack
// is folded down after every move, and then replayed through the command.
template <Side Us> std::vector<Move> legal_moves_of(Position& pos) {
    MoveEntry list[256];
    MoveEntry* end = gen_pseudo_legal<Us>(pos, list);
    std::vector<Move> out;
    for (MoveEntry* e = list; e < end; e++) {
        const Move m = Move(*e & MOVE_MASK);
        if (!make_legal<Us>(pos, m)) continue;
        out.push_back(m);
        unmake_move<Us>(pos, m);
    }
    return out;
}

// A game of `plies` legal moves from the initial position, or an empty list if
// it ended in mate or stalemate before.
std::vector<Move> random_game(uint32_t seed, int plies, Position* final_position) {
    Root scratch;
    Position& pos = *scratch;
    pos.thread_index = 1;
    set_fen(pos, START_FEN);
    evaluate(pos);
    std::mt19937 rng(seed);
    std::vector<Move> game;
    while (int(game.size()) < plies) {
        std::vector<Move> moves = pos.side == WHITE ? legal_moves_of<WHITE>(pos) : legal_moves_of<BLACK>(pos);
        if (moves.empty()) return {};
        const Move m = moves[rng() % moves.size()];
        if (pos.side == WHITE)
            make_move<WHITE>(pos, m);
        else
            make_move<BLACK>(pos, m);
        compute_attack_maps(pos);
        game.push_back(m);
        pos.state_stack[0] = *pos.state;
        pos.state = pos.state_stack;
        pos.key_history_count = 0;
        pos.key_history[0] = pos.state->key;
    }
    if (final_position) {
        std::memcpy(final_position->board, pos.board, 64);
        final_position->side = pos.side;
        *final_position->state = *pos.state;
    }
    return game;
}

std::string as_text(const std::vector<Move>& game) {
    std::string s;
    for (Move m : game) {
        s += ' ';
        s += move_text(m);
    }
    return s;
}

TEST(PositionCommandTest, GameOf1200Plies) {
    std::vector<Move> game;
    Root expected;
    for (uint32_t seed = 1; game.empty() && seed < 50; seed++)
        game = random_game(seed, 1200, expected.pos.get());
    ASSERT_EQ(game.size(), 1200u);

    Root r;
    r.command(cat("startpos moves", as_text(game)));
    EXPECT_EQ(std::memcmp(r->board, expected->board, 64), 0);
    EXPECT_EQ(r->side, expected->side);
    EXPECT_EQ(r->state->key, expected->state->key);
    expect_consistent(*r, "1200 plies");
    // Room for the deepest search line on both stacks.
    EXPECT_LT(r->state - r->state_stack, GAME_RECORD_LIMIT);
    EXPECT_LE(GAME_RECORD_LIMIT + MAX_PLY + 8, STATE_STACK_SIZE);
    EXPECT_LE(GAME_RECORD_LIMIT + MAX_PLY + 8, KEY_HISTORY_SIZE);
    // The positions since the last irreversible move are all still there.
    EXPECT_GE(int(r->state - r->state_stack), std::min<int>(r->state->reversible, 255));
}

TEST(PositionCommandTest, LongGameWithoutIrreversibleMoves) {
    // Knights out and back for 1200 plies, then one more knight move: nothing
    // ever resets the reversible count, so only the newest records are kept.
    std::string text = "startpos moves";
    for (int i = 0; i < 300; i++) text += " g1f3 g8f6 f3g1 f6g8";
    text += " b1c3";
    Root r;
    r.command(text);
    EXPECT_EQ(r->board[C3], W_KNIGHT);
    EXPECT_EQ(r->board[G1], W_KNIGHT);
    expect_consistent(*r, "knight shuffle");
    EXPECT_LT(r->state - r->state_stack, GAME_RECORD_LIMIT);
    // The repetition test still sees the earlier occurrences four plies back.
    Root s;
    s.command(text.substr(0, text.size() - 5));
    ASSERT_GE(s->key_history_count, 8u);
    EXPECT_EQ(s->key_history[s->key_history_count - 4], s->state->key);
    EXPECT_EQ(s->key_history[s->key_history_count - 8], s->state->key);

    // A short game keeps every record, as the searches expect.
    Root t;
    t.command("startpos moves e2e4 e7e5 g1f3");
    EXPECT_EQ(t->state - t->state_stack, 3);
    EXPECT_EQ(t->key_history_count, 3u);
}

} // namespace
