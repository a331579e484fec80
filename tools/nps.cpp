// ostrel-nps: speed of the zero-window searches alone. For each position of a
// fixed set (none in check) a cut-node search with beta just above the static
// evaluation runs at depths 8, 10, ... up to the given depth, on one thread,
// with a fresh 128 MB table per position. Prints the nodes per second of the
// search time (the table clearing between positions is not counted).
//
// Usage: ostrel-nps [max depth in half-plies] (default 32)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/go.h"
#include "shell/position_cmd.h"
#include "shell/uci.h"

namespace {

const char* const NPS_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 1",
    "3r1rk1/p4ppp/1p2p3/2q5/2P5/1P2Q3/P4PPP/3RR1K1 w - - 0 20",
    "5rk1/pp4pp/2p5/2b1P3/4Pq2/1PNp4/P2Q1PPP/R4RK1 b - - 0 1",
    "2kr3r/pppq1ppp/2n1bn2/2bpp3/4P3/2PP1N2/PP1NBPPP/R1BQ1RK1 w - - 0 9",
    "r1bqr1k1/pp1n1pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 0 10",
    "8/1p4pk/p1p4p/3p4/3P2P1/2P4P/PP3K2/8 w - - 0 30",
    "4r1k1/1q3ppp/p7/1pb5/8/1P1Q1N2/P4PPP/3R2K1 w - - 0 25",
    "8/pp3k2/2p1rp2/8/2PP4/1P1K4/P5PP/4R3 b - - 0 35",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

void start_up() {
    engine_init();
    multiprocessing = false;
    num_cpus = 1;
}

} // namespace

int main(int argc, char** argv) {
    const int max_depth = argc > 1 ? std::atoi(argv[1]) : 32;
    start_up();
    // searching stays false, so the poll from make returns at once.
    no_time_limit = false;

    uint64_t total = 0;
    int64_t ms = 0; // search time only: the table clearing between positions is not counted
    for (const char* fen : NPS_FENS) {
        new_game(root_position);
        // Bring the cleared table's pages in before timing (same contents).
        std::memset(static_cast<void*>(hash_table), 0, size_t(hash_entry_count) * sizeof(HashEntry));
        char line[160];
        std::snprintf(line, sizeof line, "fen %s", fen);
        position_command(root_position, line);
        Position& pos = root_position;
        prepare_search_root(pos);
        hash_next_generation();
        evaluate(pos);
        const int beta = pos.state->eval + 1;
        const int64_t start = tick_count_ms();
        for (int depth = 8; depth <= max_depth; depth += 2) {
            if (pos.side == WHITE)
                search_cut_white(pos, beta, depth);
            else
                search_cut_black(pos, beta, depth);
        }
        ms += tick_count_ms() - start;
        total += pos.nodes;
    }
    std::printf("time %lld ms\n", (long long)ms);
    std::printf("nps: %llu nodes %llu nps\n", (unsigned long long)total,
                (unsigned long long)(ms > 0 ? total * 1000 / uint64_t(ms) : 0));
    return 0;
}
