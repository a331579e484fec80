// The root position, the shell's flags, "stop" and the "ucinewgame" reset.
#include "shell/session.h"

#include <cstring>

#include "board/castling.h"
#include "board/derive.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "search/search.h"
#include "search/tt.h"
#include "smp/smp.h"

Position root_position;
PositionState root_state_stack[STATE_STACK_SIZE];

bool new_game_pending = false;
bool stop_requested = false;

Position* polled_position = nullptr;

void abort_search() {
    if (!searching) return;
    stop_requested = true;
    root_position.stop = 1;
    if (polled_position) polled_position->stop = 1;
    smp_stop_search();
}

void new_game(Position& pos) {
    // 1. Empty board, fresh state stack.
    memset(pos.board, 0, sizeof(pos.board));
    memset(pos.state_stack, 0, 256 * sizeof(PositionState));
    pos.state = pos.state_stack;
    pos.side = WHITE;
    pos.ply = 0;
    pos.state->castling = 15;
    set_standard_castling();
    pos.state->ep_square = 0;
    pos.state->reversible = 0;
    pos.key_history_count = 0;

    // 2. The values the search carries from one search to the next.
    previous_root_depth = 1000;
    instant_move_allowed = 0;
    new_game_pending = true;

    // 3. The initial position.
    static constexpr uint8_t back_rank[8] = {W_ROOK, W_KNIGHT,       W_BISHOP_DARK, W_QUEEN,
                                             W_KING, W_BISHOP_LIGHT, W_KNIGHT,      W_ROOK};
    static constexpr uint8_t black_back_rank[8] = {B_ROOK, B_KNIGHT,      B_BISHOP_LIGHT, B_QUEEN,
                                                   B_KING, B_BISHOP_DARK, B_KNIGHT,       B_ROOK};
    for (int f = 0; f < 8; f++) {
        pos.board[make_square(f, 0)] = back_rank[f];
        pos.board[make_square(f, 1)] = W_PAWN;
        pos.board[make_square(f, 6)] = B_PAWN;
        pos.board[make_square(f, 7)] = black_back_rank[f];
    }

    // 4. Every redundant field and key.
    derive_and_check(pos);
    evaluate(pos);

    // 5. Fresh tables ("ucinewgame" keeps their sizes).
    hash_clear();
    eval_cache_clear();
    clear_gain();
    pawn_hash_clear();
    reset_history();
}
