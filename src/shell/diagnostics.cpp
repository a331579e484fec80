// "d", "eval", "flip" and "go perft": text views of the position, the
// evaluation's terms and the move generator's counts.
#include "shell/diagnostics.h"

#include <cinttypes>
#include <cstdio>

#include "board/castling.h"
#include "board/fen.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/trace.h"
#include "movegen/perft.h"
#include "shell/report.h"
#include "shell/output.h"

namespace {

// Indexed by piece code: 1 to 7 are White's letters, 9 to 15 Black's in the same order, and 0, the
// empty square, gives a blank. Colours therefore differ by 8 alone, which position_fen uses to
// swap them; codes 4 and 5 both print as B.
constexpr char PIECE_LETTERS[] = " PNKBBRQ pnkbbrq";

// The pieces that give check to the king of the side to move: the root
// record's maps, which every position command, flip and search leave current.
Bitboard checkers_of(const Position& pos) {
    return pos.side == WHITE ? pos.state->white_king_checkers : pos.state->black_king_checkers;
}

// The side is a template argument, so run_perft_command picks the instantiation from pos.side. The
// callback prints each root move's line; the total follows once perft_divide returns.
template <Side Us> void perft_root(Position& pos, int depth) {
    const uint64_t total = perft_divide<Us>(pos, depth, [](Move m, uint64_t count) {
        uci_print("%s: %" PRIu64 "\n", move_text(m).s, count);
    });
    uci_print("\nNodes searched: %" PRIu64 "\n", total);
}

} // namespace

void position_fen(const Position& pos, bool mirror, char (&out)[FEN_TEXT_SIZE]) {
    size_t n = 0;
    auto put = [&](char c) {
        // Characters that do not fit are dropped, so n stops at FEN_TEXT_SIZE - 1 and one byte
        // stays free for the terminating zero.
        if (n + 1 < FEN_TEXT_SIZE) out[n++] = c;
    };
    for (int row = 7; row >= 0; row--) {
        // FEN lists the top rank first. Mirrored, row 7 reads rank 0, row 6 rank 1 and so on;
        // files keep their order.
        const int rank = mirror ? 7 - row : row;
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = pos.board[make_square(file, rank)];
            if (!code) {
                empty++;
                continue;
            }
            // A run of empty squares is written before the piece that ends it: a lone white king
            // on the e-file gives "4K3".
            if (empty) put(char('0' + empty));
            empty = 0;
            // Flipping bit 3 changes the owner: a white knight, code 2, becomes 10 and prints as
            // n.
            put(PIECE_LETTERS[mirror ? code ^ 8 : code]);
        }
        if (empty) put(char('0' + empty));
        if (row) put('/');
    }
    put(' ');
    // Mirroring inverts the test: with White to move, true != true is false, so b is written.
    put((pos.side == WHITE) != mirror ? 'w' : 'b');
    put(' ');

    // Rights 0, 1 are White's (short, long), 2, 3 Black's; mirrored they change owner.
    const uint8_t rights = pos.state->castling;
    bool any = false;
    for (int shown = 0; shown < CASTLING_RIGHTS; shown++) {
        // The loop runs in output order, so White's rights still come first when mirrored: shown 0
        // then tests bit 2, Black's short right, and prints it as K.
        const int own = mirror ? shown ^ 2 : shown;
        if (!(rights & (1 << own))) continue;
        any = true;
        const bool white = shown < 2;
        if (chess960) {
            // The rook's file comes from the right's real owner, while the letter's case follows
            // the side it is shown for.
            const char file = char('a' + file_of(castling.rule[own].rook_from));
            put(white ? char(file - 'a' + 'A') : file);
        } else {
            static constexpr char LETTER[CASTLING_RIGHTS] = {'K', 'Q', 'k', 'q'};
            put(LETTER[shown]);
        }
    }
    if (!any) put('-');
    put(' ');

    const int ep = pos.state->ep_square;
    if (ep) {
        put(char('a' + file_of(ep)));
        // Ranks count from 0, so a square on the third rank (2) is mirrored to 5 and printed as 6.
        put(char('1' + (mirror ? 7 - rank_of(ep) : rank_of(ep))));
    } else {
        put('-');
    }
    n += size_t(snprintf(out + n, FEN_TEXT_SIZE - n, " %d 1", pos.state->reversible));
    // snprintf returns the length it wanted to write, which can exceed the space left; without
    // this clamp the terminator could land outside the buffer.
    if (n >= FEN_TEXT_SIZE) n = FEN_TEXT_SIZE - 1;
    out[n] = 0;
}

void show_position(const Position& pos) {
    static constexpr char SEPARATOR[] = " +---+---+---+---+---+---+---+---+\n";
    uci_print("\n%s", SEPARATOR);
    for (int rank = 7; rank >= 0; rank--) {
        char row[40];
        int n = 0;
        row[n++] = ' ';
        for (int file = 0; file < 8; file++) {
            row[n++] = '|';
            row[n++] = ' ';
            row[n++] = PIECE_LETTERS[pos.board[make_square(file, rank)]];
            row[n++] = ' ';
        }
        row[n] = 0;
        uci_print("%s| %d\n%s", row, rank + 1, SEPARATOR);
    }
    uci_print("   a   b   c   d   e   f   g   h\n\n");

    char fen[FEN_TEXT_SIZE];
    position_fen(pos, false, fen);
    uci_print("Fen: %s\n", fen);
    uci_print("Key: %016" PRIX64 "\n", pos.state->key);
    uci_print("Side to move: %s\n", pos.side == WHITE ? "White" : "Black");
    // Three characters per checker, with room for all 64 squares and the terminator.
    char squares[64 * 3 + 1];
    int n = 0;
    for (Bitboard b = checkers_of(pos); b;) {
        const int sq = pop_lsb(b);
        squares[n++] = ' ';
        squares[n++] = char('a' + file_of(sq));
        squares[n++] = char('1' + rank_of(sq));
    }
    squares[n] = 0;
    uci_print("Checkers:%s\n", n ? squares : " none");
}

void show_evaluation(Position& pos) {
    EvalTrace trace;
    trace_evaluation(pos, trace);

    uci_print("\n      Term      |  White |  Black |  Total\n");
    uci_print("----------------+--------+--------+--------\n");
    auto row = [](const char* name, const EvalTermScore& t) {
        if (t.split)
            uci_print("%15s | %6d | %6d | %6d\n", name, t.white, t.black, t.total);
        else
            uci_print("%15s |   ---- |   ---- | %6d\n", name, t.total);
    };
    // In a pawn ending the terms after TERM_MATERIAL are left out, and the last row carries the
    // rest of the way to the final score.
    const int shown = trace.pawn_ending ? TERM_MATERIAL + 1 : TERM_GROUP_COUNT;
    for (int g = 0; g < shown; g++) row(eval_term_name(g), trace.term[g]);
    row(trace.pawn_ending ? "Pawn ending" : "Scale, draws", {0, 0, trace.final_score - trace.before_scaling, false});
    uci_print("----------------+--------+--------+--------\n");
    uci_print("Phase %d/32, material scale %d/128%s\n", trace.phase, trace.scale,
              trace.pawn_ending ? ", kings and pawns only: the pawn-ending evaluation" : "");
    uci_print("Final evaluation: %d (White's view)\n", trace.final_score);
}

void flip_position(Position& pos) {
    char fen[FEN_TEXT_SIZE];
    // The FEN goes to a separate buffer because set_fen overwrites the position it was read from.
    // The reversible-move count survives the round trip.
    position_fen(pos, true, fen);
    set_fen(pos, fen);
    evaluate(pos);
}

void run_perft_command(Position& pos, int depth) {
    // At depth 0 the position itself is the single leaf, so the count is 1 and no move is listed.
    if (depth < 1) {
        uci_print("\nNodes searched: 1\n");
        return;
    }
    // Deep enough for any count a person waits for; bounded by the state stack.
    if (depth > 64) depth = 64;
    // The node counter is put back at the end, so a perft leaves pos.nodes as it found it.
    const uint64_t nodes = pos.nodes;
    compute_attack_maps(pos);
    if (pos.side == WHITE)
        perft_root<WHITE>(pos, depth);
    else
        perft_root<BLACK>(pos, depth);
    pos.nodes = nodes;
}
