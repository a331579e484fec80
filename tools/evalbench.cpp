// ostrel-evalbench: speed of the static evaluation.
//
// 1. Start-up cost of the shelter and KPK tables.
// 2. Full evaluations per second on a fixed set of positions (the openings
//    below and every position one legal move away from them), the evaluation
//    cache bypassed, the pawn hash warm.
// 3. How evaluations end in a search-like sequence: a plain fixed-depth
//    alpha-beta with a capture search that calls evaluate with its windows at
//    every node, counting full evaluations, cache hits, lazy exits and pawn
//    endings.
//
// Usage: ostrel-evalbench [seconds for part 2, default 2] [search depth, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/colour.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"

namespace {

const char* FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 1",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
};

struct Board {
    std::unique_ptr<Position> pos{new Position()};
    std::unique_ptr<PositionState[]> stack{new PositionState[STATE_STACK_SIZE]()};
    explicit Board(const char* fen) {
        pos->state = pos->state_stack = stack.get();
        pos->thread_index = 1; // White's make never polls input
        set_fen(*pos, fen);
        evaluate(*pos);
    }
};

template <Side Us> MoveEntry* generate_all(const Position& pos, MoveEntry* list, bool captures_only) {
    using C = Colour<Us>;
    if (C::own_king_checkers(pos.state)) return gen_evasions<Us>(pos, list, ~0ULL);
    MoveEntry* end = gen_captures<Us>(pos, list, C::enemy(pos));
    return captures_only ? end : gen_quiet<Us>(pos, end);
}

inline bool white_to_move(const Position& pos) { return pos.side == WHITE; }

void make(Position& pos, Move m) {
    if (white_to_move(pos))
        make_move_white(pos, m);
    else
        make_move_black(pos, m);
}
void unmake(Position& pos, Move m) {
    if (white_to_move(pos))
        unmake_move_black(pos, m);
    else
        unmake_move_white(pos, m);
}
// After make and evaluate: is the mover's king attacked?
bool mover_in_check(const Position& pos) {
    return white_to_move(pos) ? pos.state->black_king_checkers != 0 : pos.state->white_king_checkers != 0;
}

struct Counts {
    uint64_t full = 0, cached = 0, lazy = 0, pawn_ending = 0;
};
Counts counts;

void classify(const Position& pos, int prev_lazy) {
    const PositionState* st = pos.state;
    if (material_phase(st->material_index) == 0)
        counts.pawn_ending++;
    else if (st->lazy_count == prev_lazy + 1)
        counts.lazy++;
    else if (st->lazy_count == 0)
        counts.full++; // full evaluations and cache hits together
}

// Fail-hard alpha-beta with a capture search; every child is evaluated with
// the parent's window (the mover's view) right after its move.
int search(Position& pos, int alpha, int beta, int depth) {
    MoveEntry list[256];
    const bool in_check =
        white_to_move(pos) ? pos.state->white_king_checkers : pos.state->black_king_checkers;
    const bool quiescence = depth <= 0 && !in_check;
    if (quiescence) {
        if (pos.state->eval >= beta) return beta;
        if (pos.state->eval > alpha) alpha = pos.state->eval;
    }
    MoveEntry* end = white_to_move(pos) ? generate_all<WHITE>(pos, list, quiescence)
                                        : generate_all<BLACK>(pos, list, quiescence);
    std::sort(list, end, [](MoveEntry a, MoveEntry b) { return a > b; }); // ordering keys, best first
    int legal = 0;
    for (MoveEntry* e = list; e < end; e++) {
        const Move m = Move(*e & MOVE_MASK);
        const int prev_lazy = pos.state->lazy_count;
        make(pos, m);
        evaluate(pos, alpha, beta, m);
        if (mover_in_check(pos) || pos.ply >= 60) {
            unmake(pos, m);
            continue;
        }
        classify(pos, prev_lazy);
        legal++;
        const int v = -search(pos, -beta, -alpha, depth - 1);
        unmake(pos, m);
        if (v >= beta) return beta;
        if (v > alpha) alpha = v;
    }
    if (!legal && !quiescence) return in_check ? -VALUE_MATE + pos.ply : 0;
    return alpha;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int depth = argc > 2 ? std::atoi(argv[2]) : 3;

    init_capture_order();
    init_board_tables();
    auto t0 = std::chrono::steady_clock::now();
    init_shelter_tables();
    const double shelter_ms = seconds_since(t0) * 1000;
    t0 = std::chrono::steady_clock::now();
    init_kpk();
    const double kpk_ms = seconds_since(t0) * 1000;
    init_material_table();
    init_pst();
    reset_history();
    clear_gain();
    std::printf("init_shelter_tables (with KPK): %.2f ms, init_kpk alone: %.2f ms\n", shelter_ms, kpk_ms);

    // The position set: each FEN and every position one legal move away.
    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::vector<Move>> lines;
    for (const char* fen : FENS) {
        boards.emplace_back(new Board(fen));
        Position& pos = *boards.back()->pos;
        MoveEntry list[256];
        MoveEntry* end = white_to_move(pos) ? generate_all<WHITE>(pos, list, false)
                                            : generate_all<BLACK>(pos, list, false);
        for (MoveEntry* e = list; e < end; e++) {
            const Move m = Move(*e & MOVE_MASK);
            make(pos, m);
            evaluate(pos);
            const bool ok = !mover_in_check(pos);
            unmake(pos, m);
            if (ok) {
                boards.emplace_back(new Board(fen));
                make(*boards.back()->pos, m);
            }
        }
    }
    std::printf("positions: %zu\n", boards.size());

    // Full evaluations per second.
    uint64_t evals = 0;
    int64_t checksum = 0;
    t0 = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < budget) {
        for (auto& b : boards) {
            Position& pos = *b->pos;
            eval_cache[pos.thread_index][pos.state->key & (EVAL_CACHE_SIZE - 1)].store(0);
            evaluate(pos);
            checksum += pos.state->eval;
        }
        evals += boards.size();
        elapsed = seconds_since(t0);
    }
    std::printf("full evaluations: %llu in %.2f s = %.0f per second (checksum %lld)\n",
                (unsigned long long)evals, elapsed, evals / elapsed, (long long)checksum);

    // Search-like sequence.
    eval_cache_clear();
    pawn_hash_clear();
    t0 = std::chrono::steady_clock::now();
    for (const char* fen : FENS) {
        Board b(fen);
        evaluate(*b.pos);
        search(*b.pos, -VALUE_MATE, VALUE_MATE, depth);
    }
    elapsed = seconds_since(t0);
    const uint64_t total = counts.full + counts.lazy + counts.pawn_ending;
    std::printf("search depth %d: %llu evaluations in %.2f s (%.0f per second)\n", depth,
                (unsigned long long)total, elapsed, total / elapsed);
    std::printf("  lazy exits %.1f%%, full or cached %.1f%%, pawn endings %.1f%%\n",
                100.0 * counts.lazy / total, 100.0 * counts.full / total, 100.0 * counts.pawn_ending / total);
    return 0;
}
