// ostrel-perft [--chess960] "FEN" DEPTH: counts the leaf nodes of the legal move
// tree, with one line per root move ("e2e4: 20") and a last line "nodes N";
// --chess960 counts in Chess960 mode, as with the UCI_Chess960 option on. The tree is
// walked the way the searches walk it (movegen/perft.h), so it tests the
// generators, make/unmake and the attack maps together. Timing goes to stderr.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/castling.h"
#include "board/colour.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/attack_maps.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "movegen/picker.h"
#include "shell/report.h"

namespace {

PositionState state_stack[STATE_STACK_SIZE];
Position position;

template <Side Us> uint64_t divide(Position& pos, int depth) {
    return perft_divide<Us>(pos, depth, [](Move m, uint64_t n) {
        std::printf("%s: %llu\n", move_text(m).s, (unsigned long long)n);
    });
}

} // namespace

int main(int argc, char** argv) {
    // --chess960 first: the FEN's castling field in the Shredder-FEN or X-FEN
    // form, castling written as king takes rook.
    if (argc == 4 && std::strcmp(argv[1], "--chess960") == 0) {
        chess960 = true;
        argv++;
        argc--;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrel-perft [--chess960] \"FEN\" DEPTH\n");
        return 2;
    }
    char* rest = nullptr;
    const long depth = std::strtol(argv[2], &rest, 10);
    if (*rest || depth < 0 || depth > 32) {
        std::fprintf(stderr, "ostrel-perft: DEPTH must be a number from 0 to 32\n");
        return 2;
    }

    init_capture_order();
    init_board_tables();
    init_shelter_tables();
    init_material_table();
    init_pst();
    reset_history();
    clear_gain();

    // Thread slot 1: the White make only polls input on the main thread (slot 0).
    position.state_stack = state_stack;
    position.state = state_stack;
    position.thread_index = 1;
    set_fen(position, argv[1]);
    compute_attack_maps(position);

    const auto start = std::chrono::steady_clock::now();
    uint64_t nodes = 1;
    if (depth > 0)
        nodes = position.side == WHITE ? divide<WHITE>(position, int(depth))
                                       : divide<BLACK>(position, int(depth));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("nodes %llu\n", (unsigned long long)nodes);
    std::fflush(stdout);
    std::fprintf(stderr, "time %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? nodes / seconds : 0.0);
    return 0;
}
