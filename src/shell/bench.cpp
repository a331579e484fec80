// The bench: a fixed set of positions searched to a fixed depth on one thread
// with fresh tables. The single-threaded search is deterministic, so the total
// node count is the engine's behaviour signature.
//
// The table is small (BENCH_HASH_MB): cleared and brought in for every
// position, a large table would make the bench measure the kernel's page
// handling rather than the search. The speed is nodes per second of search
// time; the clearing of the tables between positions is left out of it.
#include "shell/bench.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/go.h"
#include "shell/position_cmd.h"
#include "shell/uci.h"
#include "smp/smp.h"

namespace {

// Openings, middlegames and endings; every one legal with the side to move.
const char* const BENCH_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 1",
    "8/8/1k6/8/2PK4/8/8/8 w - - 0 1",
    "8/5pk1/6p1/8/5PKP/8/8/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1",
    "8/8/8/4k3/8/8/3QK3/8 w - - 0 1",
    "8/8/4k3/8/3BK3/3N4/8/8 w - - 0 1",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
    "3r1rk1/p4ppp/1p2p3/2q5/2P5/1P2Q3/P4PPP/3RR1K1 w - - 0 20",
    "r1bqk2r/ppp2ppp/2n5/3np3/1bB5/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 6",
    "8/1p4pk/p1p4p/3p4/3P2P1/2P4P/PP3K2/8 w - - 0 30",
    "5rk1/pp4pp/2p5/2b1P3/4Pq2/1PNp4/P2Q1PPP/R4RK1 b - - 0 1",
    "2kr3r/pppq1ppp/2n1bn2/2bpp3/4P3/2PP1N2/PP1NBPPP/R1BQ1RK1 w - - 0 9",
    "8/3k4/8/8/8/8/4KR2/8 w - - 0 1",
    "6k1/p4p1p/1p4p1/8/8/1P4P1/P4P1P/6K1 w - - 0 1",
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2",
    "r1bqr1k1/pp1n1pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 0 10",
    "8/8/3k4/3p4/3P4/3K4/8/8 w - - 0 1",
    "4r1k1/1q3ppp/p7/1pb5/8/1P1Q1N2/P4PPP/3R2K1 w - - 0 25",
    "r1bq1rk1/pppnbppp/4pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R b KQ - 4 7",
    "8/pp3k2/2p1rp2/8/2PP4/1P1K4/P5PP/4R3 b - - 0 35",
};

} // namespace

int run_bench(int depth) {
    if (depth < 1) depth = BENCH_DEPTH;
    // The program's start-up without the banner, on one thread.
    engine_init();
    multiprocessing = false;
    num_cpus = 1;
    hash_option_mb = hash_resize(BENCH_HASH_MB);

    // The poll reads input during a search; give it a pipe that stays silent so
    // that neither a terminal nor a closed input can disturb the searches.
    int silent[2];
    if (pipe(silent) != 0) return 1;
    input_set_fd(silent[0]);

    search_output = false;
    char go_line[32];
    std::snprintf(go_line, sizeof go_line, "go depth %d", depth);

    uint64_t total = 0;
    int64_t ms = 0; // search time only: clearing the tables between positions is not counted
    for (const char* fen : BENCH_FENS) {
        new_game(root_position); // fresh tables for every position
        // The cleared table reads as zero pages; writing the zeros brings its pages
        // in before the clock starts, so the speed figure measures the search rather
        // than first-touch page faults. The contents (and the node count) are the same.
        std::memset(static_cast<void*>(hash_table), 0, size_t(hash_entry_count) * sizeof(HashEntry));
        char line[160];
        std::snprintf(line, sizeof line, "fen %s", fen);
        position_command(root_position, line);
        go_command(root_position, go_line);
        const int64_t start = tick_count_ms();
        run_search(root_position);
        ms += tick_count_ms() - start;
        total += root_position.nodes;
        std::printf("%-72s %12llu nodes  best %04x score %d\n", fen, (unsigned long long)root_position.nodes,
                    root_best_move, root_score);
    }
    search_output = true;
    const uint64_t nps = ms > 0 ? total * 1000 / uint64_t(ms) : 0;
    std::printf("time %lld ms\n", (long long)ms);
    std::printf("%llu nodes %llu nps\n", (unsigned long long)total, (unsigned long long)nps);
    std::fflush(stdout);
    return 0;
}
