// The "position" command and the replay of a game's moves.
//
// Every move word is matched against the moves the generators produce for the
// position, so only moves the engine itself could play are accepted; a move
// that would leave the mover's own king attacked is refused as well, since a
// capturable king would corrupt every later search.
//
// Long games: the root state stack and key_history must hold the game's records
// plus the deepest search line. Positions before the last irreversible move
// (capture, pawn move, castling) can never occur again, so once the stack holds
// GAME_RECORD_LIMIT records the older ones are dropped; in a game without any
// irreversible move for that long, only the newest records are kept (a position
// that far back lies beyond the fifty-move draw anyway).
#include "shell/position_cmd.h"

#include <cstring>

#include "board/castling.h"
#include "board/colour.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "eval/attack_maps.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "platform/fatal.h"
#include "shell/output.h"
#include "shell/session.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Records kept when a game without an irreversible move fills the stack.
constexpr int KEEP_RECORDS = 256;

// Moves the last `keep` records (the current one included) to the bottom of
// the stack and rebuilds the key history from them.
void keep_last_records(Position& pos, int keep) {
    PositionState* first = pos.state - (keep - 1);
    std::memmove(pos.state_stack, first, size_t(keep) * sizeof(PositionState));
    pos.state = pos.state_stack + (keep - 1);
    for (int i = 0; i < keep; i++) pos.key_history[i] = pos.state_stack[i].key;
    pos.key_history_count = uint64_t(keep - 1);
}

void bound_game_records(Position& pos) {
    const int current = int(pos.state - pos.state_stack);
    if (current + 1 < GAME_RECORD_LIMIT) return;
    int first = current;
    while (first > 0 && pos.state_stack[first].reversible != 0) first--;
    int keep = current - first + 1;
    if (keep > KEEP_RECORDS) keep = KEEP_RECORDS;
    keep_last_records(pos, keep);
}

inline int square_of(char file, char rank) { return (file - 'a') + 8 * (rank - '1'); }
inline bool is_square(char file, char rank) {
    return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8';
}

} // namespace

uint32_t move_code_of_word(const Position& pos, const char* word, size_t length) {
    if (length < 4 || !is_square(word[0], word[1]) || !is_square(word[2], word[3])) return 0;
    const int from = square_of(word[0], word[1]), to = square_of(word[2], word[3]);
    uint32_t code = uint32_t(to + 64 * from);
    if (code == 0) return 0;
    const int piece = pos.board[from];
    // Castling is the king's two-square move; in Chess960, king takes own rook.
    if (chess960 ? (piece == W_KING && pos.board[to] == W_ROOK) || (piece == B_KING && pos.board[to] == B_ROOK)
                 : (piece == W_KING || piece == B_KING) && (to == from + 2 || to == from - 2))
        code |= MOVE_CASTLE;
    if (to != 0 && to == pos.state->ep_square && (piece == W_PAWN || piece == B_PAWN)) code |= MOVE_EP;
    if (length == 5) {
        switch (word[4]) {
        case 'n':
            code |= MOVE_PROMO_N;
            break;
        case 'b':
            code |= MOVE_PROMO_B;
            break;
        case 'r':
            code |= MOVE_PROMO_R;
            break;
        case 'q':
            code |= MOVE_PROMO_Q;
            break;
        default:
            break;
        }
    }
    return code;
}

namespace {

template <Side Us> void play_word(Position& pos, const char* word, int length) {
    using C = Colour<Us>;
    PositionState* st = pos.state;

    // 2. Every move the engine could play here.
    MoveEntry list[256];
    if (C::enemy_attacks(st) & bit(C::king_sq(pos))) {
        gen_evasions<Us>(pos, list, ~0ULL);
    } else {
        MoveEntry* end = gen_captures<Us>(pos, list, C::enemy(pos));
        gen_quiet<Us>(pos, end);
    }

    // 3, 4. The move code of the word. A word too short to name two squares, or
    // naming something else, matches nothing.
    const uint32_t code = move_code_of_word(pos, word, size_t(length));
    bool found = false;
    if (code != 0) {
        // 5.
        for (const MoveEntry* e = list; *e; e++)
            if ((*e & MOVE_MASK) == code) {
                found = true;
                break;
            }
    }
    if (!found) fatal_error("moves? %.*s\n", length, word);

    // Replaying the game neither counts nodes nor triggers the input poll.
    pos.nodes--;
    if (Us == WHITE && (poll_counter & poll_mask) != 0) poll_counter--;
    make_move<Us>(pos, Move(code));

    // The mover's king must not be left attacked. The maps of the new position
    // serve the next word's generation too.
    compute_attack_maps(pos);
    if (C::enemy_attacks(pos.state) & bit(C::king_sq(pos))) fatal_error("moves? %.*s\n", length, word);

    bound_game_records(pos);
}

} // namespace

void apply_moves(Position& pos, const char* text) {
    const char* p = text;
    compute_attack_maps(pos);
    for (;;) {
        while (is_blank(*p)) p++;
        if (!*p) return;
        int length = 0;
        while (p[length] && !is_blank(p[length])) length++;
        if (pos.side == WHITE)
            play_word<WHITE>(pos, p, length);
        else
            play_word<BLACK>(pos, p, length);
        p += length;
    }
}

void position_command(Position& pos, const char* text) {
    // 1.
    poll_counter = 0;

    // 2. The position.
    const char* p = text;
    while (is_blank(*p)) p++;
    int length = 0;
    while (p[length] && !is_blank(p[length])) length++;
    if (length == 8 && std::memcmp(p, "startpos", 8) == 0) {
        set_fen(pos, START_FEN);
        evaluate(pos);
        p += length;
    } else if (length == 3 && std::memcmp(p, "fen", 3) == 0) {
        p = set_fen(pos, p + length);
        evaluate(pos);
    }

    // 3. The moves.
    while (is_blank(*p)) p++;
    if (std::strncmp(p, "moves", 5) == 0 && (p[5] == 0 || is_blank(p[5]))) apply_moves(pos, p + 5);

    // 4, 5.
    pos.ply = 0;
    if (new_game_pending) clear_gain();
}
