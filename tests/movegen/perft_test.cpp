// Perft: the leaf counts of the legal move tree, walked the way the searches
// walk it (evasions in check, else captures then quiet moves, each move made and
// kept only if the mover's king is safe), against the published counts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "movegen_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_SANITIZED 1
#endif
#endif

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth; // Release build
    uint64_t nodes;
    int sanitized_depth; // sanitizer build
    uint64_t sanitized_nodes;
};

const PerftCase CASES[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324, 4, 197281},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690, 4,
     4085603},
    {"rook_endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, 178633661, 5, 674624},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292, 4,
     422333},
    // The same position with colours exchanged: Black's twins at the root.
    {"promotions_mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 5, 15833292,
     4, 422333},
    {"discovered", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194, 4, 2103487},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 164075551,
     4, 3894594},
};

// The cases are independent (each has its own Position, the tables are read
// only), so they run on as many threads as the machine offers.
TEST(Perft, MatchesPublishedCounts) {
    constexpr size_t n = sizeof(CASES) / sizeof(CASES[0]);
    uint64_t got[n] = {};
    std::atomic<size_t> next{0};
    init_engine_tables();
    auto work = [&] {
        for (size_t i; (i = next++) < n;) {
            GenPosition pos(CASES[i].fen);
#ifdef OSTREL_SANITIZED
            got[i] = perft(*pos, CASES[i].sanitized_depth);
#else
            got[i] = perft(*pos, CASES[i].depth);
#endif
        }
    };
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (size_t i = 0; i < n; i++) {
#ifdef OSTREL_SANITIZED
        EXPECT_EQ(got[i], CASES[i].sanitized_nodes) << CASES[i].name << " depth " << CASES[i].sanitized_depth;
#else
        EXPECT_EQ(got[i], CASES[i].nodes) << CASES[i].name << " depth " << CASES[i].depth;
#endif
    }
}

// Shallow counts of each position, so that a fault shows the first depth at
// which it appears.
TEST(PerftShallow, FirstDepths) {
    struct Row {
        const char* fen;
        uint64_t nodes[3];
    };
    const Row rows[] = {
        {CASES[0].fen, {20, 400, 8902}},   {CASES[1].fen, {48, 2039, 97862}},
        {CASES[2].fen, {14, 191, 2812}},   {CASES[3].fen, {6, 264, 9467}},
        {CASES[4].fen, {6, 264, 9467}},    {CASES[5].fen, {44, 1486, 62379}},
        {CASES[6].fen, {46, 2079, 89890}},
    };
    for (const Row& r : rows) {
        GenPosition pos(r.fen);
        for (int d = 1; d <= 3; d++) EXPECT_EQ(perft(*pos, d), r.nodes[d - 1]) << r.fen << " depth " << d;
    }
}

// Positions aimed at single rules: en passant that would expose the king along
// the rank, castling through or out of check, promotions with check, double
// check.
TEST(PerftShallow, SpecialRules) {
    struct Row {
        const char* fen;
        int depth;
        uint64_t nodes;
    };
    const Row rows[] = {
        {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", 1, 6},      // exd6 would leave the king on the rank
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 1, 6},     // the same for Black
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 1, 9},     // en passant takes the checking pawn
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 26}, // both castlings each side
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 13744},
        {"r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 0 1", 1, 26},
        {"4k3/8/8/8/8/8/8/R3K2r w Q - 0 1", 1, 3},         // in check: no castling
        {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001}, // promotion with check
        {"8/8/1k6/8/2pP4/8/8/3K3B b - d3 0 1", 5, 40027},
        {"4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1", 1, 1}, // queen adjacent: only Kxe2
        {"4k3/8/5N2/8/8/8/8/4RK2 b - - 0 1", 1, 3},   // double check by knight and rook
        {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
        {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
        {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
        {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
    };
    for (const Row& r : rows) {
        GenPosition pos(r.fen);
        EXPECT_EQ(perft(*pos, r.depth), r.nodes) << r.fen;
    }
}

} // namespace
