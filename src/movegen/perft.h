// The legal-move tree walk of the perft tool and the generator tests, done the
// way the searches walk the tree: check evasions when in check, otherwise the
// captures of every enemy piece followed by the quiet moves; each move is made,
// the attack maps of the new position are built and the move counts only if the
// mover's king is not among the attacked squares.
#pragma once

#include <cstdint>

#include "board/colour.h"
#include "board/make_move.h"
#include "board/position.h"
#include "eval/attack_maps.h"
#include "movegen/movegen.h"

// Pseudo-legal moves of Us, as the searches obtain them.
template <Side Us> inline MoveEntry* gen_pseudo_legal(const Position& pos, MoveEntry* list) {
    using C = Colour<Us>;
    if (C::own_king_checkers(pos.state)) return gen_evasions<Us>(pos, list, ~0ULL);
    return gen_quiet<Us>(pos, gen_captures<Us>(pos, list, C::enemy(pos)));
}

// Makes m and builds the maps; false (move taken back) if it leaves the mover's
// king attacked.
template <Side Us> inline bool make_legal(Position& pos, Move m) {
    make_move<Us>(pos, m);
    compute_attack_maps(pos);
    if (Colour<Us>::own_king_checkers(pos.state)) {
        unmake_move<Us>(pos, m);
        return false;
    }
    return true;
}

// Leaves of the legal tree `depth` plies deep (at least 1), Us to move.
template <Side Us> inline uint64_t perft(Position& pos, int depth) {
    MoveEntry list[256];
    const MoveEntry* end = gen_pseudo_legal<Us>(pos, list);
    uint64_t nodes = 0;
    for (const MoveEntry* p = list; p < end; p++) {
        const Move m = Move(*p & MOVE_MASK);
        if (!make_legal<Us>(pos, m)) continue;
        nodes += depth > 1 ? perft<Colour<Us>::them>(pos, depth - 1) : 1;
        unmake_move<Us>(pos, m);
    }
    return nodes;
}

// The same for the side to move, any depth (1 at depth 0).
inline uint64_t perft(Position& pos, int depth) {
    if (depth == 0) return 1;
    return pos.side == WHITE ? perft<WHITE>(pos, depth) : perft<BLACK>(pos, depth);
}

// The "divide" of perft: for every legal move of Us, `report(move, leaves)`
// with the leaves `depth - 1` plies below it (depth at least 1); returns their sum.
template <Side Us, class Report> uint64_t perft_divide(Position& pos, int depth, Report&& report) {
    MoveEntry list[256];
    const MoveEntry* end = gen_pseudo_legal<Us>(pos, list);
    uint64_t total = 0;
    for (const MoveEntry* p = list; p < end; p++) {
        const Move m = Move(*p & MOVE_MASK);
        if (!make_legal<Us>(pos, m)) continue;
        const uint64_t n = perft(pos, depth - 1);
        unmake_move<Us>(pos, m);
        report(m, n);
        total += n;
    }
    return total;
}
