// ostrel-makemove: make+unmake pairs per second on a fixed game, and the time
// the board tables take to build.
//   ostrel-makemove [seconds]   (default 2)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/castling.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "board/verify.h"
#include "eval/pst.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the first four characters are read, so castling can't be told from the text: the caller has
// to pass MOVE_CASTLE as `kind` for "e1g1" or "e8c8".
Move coord(const char* t, int kind = MOVE_NORMAL) {
    return make_move_code(make_square(t[0] - 'a', t[1] - '1'), make_square(t[2] - 'a', t[3] - '1'), kind);
}

// Sets up the start position by hand, without FEN. `pos` keeps pointers into `stack`, so the stack
// must outlive it.
void set_start(Position& pos, PositionState* stack) {
    static const uint8_t back[8] = {W_ROOK, W_KNIGHT,       W_BISHOP_DARK, W_QUEEN,
                                    W_KING, W_BISHOP_LIGHT, W_KNIGHT,      W_ROOK};
    // Has to come first: it would wipe the state pointers and side set further down.
    std::memset(&pos, 0, sizeof pos);
    for (int f = 0; f < 8; f++) {
        uint8_t p = back[f];
        // Bishops take the code of their square colour: c1 dark, f1 light, c8 light, f8 dark.
        uint8_t black = uint8_t(p == W_BISHOP_DARK    ? B_BISHOP_LIGHT
                                : p == W_BISHOP_LIGHT ? B_BISHOP_DARK
                                                      : p + 8);
        // The index is rank * 8 + file, so f = 4 puts the kings on 4 and 60 and their pawns on 12
        // and 52.
        pos.board[f] = p;
        pos.board[8 + f] = W_PAWN;
        pos.board[48 + f] = B_PAWN;
        pos.board[56 + f] = black;
    }
    pos.side = WHITE;
    pos.state = pos.state_stack = stack;
    pos.state->castling = 15;
    pos.thread_index = 1; // no input poll from this program
    // These calls work from the board and state set above, so they follow them; the key is copied
    // into the history last, once the state record is filled.
    compute_bitboards(pos);
    compute_state_fields(pos);
    pos.key_history[0] = pos.state->key;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;

    auto t0 = Clock::now();
    init_board_tables();
    set_standard_castling();
    auto t1 = Clock::now();
    init_pst();
    auto t2 = Clock::now();
    std::printf("init_board_tables (with keys): %lld us\n",
                (long long)std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
    std::printf("init_pst: %lld us\n",
                (long long)std::chrono::duration_cast<std::chrono::microseconds>(t2 - t1).count());

    // A Ruy Lopez exchange line: quiet moves, captures, both castlings.
    const Move game[] = {
        coord("e2e4"),
        coord("e7e5"),
        coord("g1f3"),
        coord("b8c6"),
        coord("f1b5"),
        coord("a7a6"),
        coord("b5c6"),
        coord("d7c6"),
        coord("e1g1", MOVE_CASTLE),
        coord("f7f6"),
        coord("d2d4"),
        coord("e5d4"),
        coord("f3d4"),
        coord("c6c5"),
        coord("d4b3"),
        coord("d8d1"),
        coord("f1d1"),
        coord("c8g4"),
        coord("f2f3"),
        coord("g4e6"),
        coord("b1c3"),
        coord("e8c8", MOVE_CASTLE),
    };
    // 22 moves. The timed loops take them in White/Black pairs and read game[i + 1], so the count
    // must stay even.
    const int n = sizeof game / sizeof game[0];

    static Position pos;
    std::vector<PositionState> stack(STATE_STACK_SIZE);
    set_start(pos, stack.data());
    char why[128];
    // Untimed check pass: even indexes are White's moves, odd ones Black's, and the position is
    // verified after each.
    for (int i = 0; i < n; i++) {
        (i & 1 ? make_move_black : make_move_white)(pos, game[i]);
        if (!position_consistent(pos, why, sizeof why)) {
            std::printf("inconsistent after move %d: %s\n", i + 1, why);
            return 1;
        }
    }
    // Unmade last move first, which brings the board back to the start position that the timed
    // loop replays from.
    for (int i = n - 1; i >= 0; i--) (i & 1 ? unmake_move_black : unmake_move_white)(pos, game[i]);

    uint64_t pairs = 0;
    auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        // The clock is read once per 1000 replays, which keeps its cost out of the result; the run
        // can overshoot `seconds` by up to one such batch.
        for (int rep = 0; rep < 1000; rep++) {
            for (int i = 0; i < n; i += 2) {
                make_move_white(pos, game[i]);
                make_move_black(pos, game[i + 1]);
            }
            for (int i = n - 2; i >= 0; i -= 2) {
                unmake_move_black(pos, game[i + 1]);
                unmake_move_white(pos, game[i]);
            }
        }
        // 1000 * 22 = 22000 pairs per batch.
        pairs += 1000ULL * n;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The state pointer must be back at the stack's first record, which shows that makes and
    // unmakes balanced.
    if (!position_consistent(pos, why, sizeof why) || pos.state != pos.state_stack) {
        std::printf("position not restored: %s\n", why);
        return 1;
    }
    // For example, 44000000 pairs in 2 s print as 22.0 million per second and 45.45 ns per pair.
    std::printf("make+unmake pairs: %llu in %.3f s = %.1f million per second (%.2f ns per pair)\n",
                (unsigned long long)pairs, elapsed, pairs / elapsed / 1e6, elapsed * 1e9 / pairs);
    return 0;
}
