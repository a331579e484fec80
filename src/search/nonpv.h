// Templates and inline helpers shared by the searches above the low-depth search
// (non-PV, exclusion, PV, root and driver). The per-side wrappers that the rest
// of the engine calls are declared in search/search.h.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/colour.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "movegen/see.h"
#include "search/common.h"
#include "search/lowdepth.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search/tt.h"

// The three kinds of zero-window node searched by the one procedure in
// nonpv.cpp: a cut node is expected to fail high, an all node to fail low, and
// an exclusion node is an all node with one move left out and its own table key.
enum NodeKind : int { NODE_KIND_CUT, NODE_KIND_ALL, NODE_KIND_EXCLUDE };

// Not in check, depth >= 8. `excluded` is read only by exclusion nodes.
template <Side Us, NodeKind K> int search_node(Position& pos, int beta, int depth, Move excluded);
// In check, any depth.
template <Side Us, NodeKind K> int search_node_check(Position& pos, int beta, int depth, Move excluded);

template <Side Us> int search_pv(Position& pos, int alpha, int beta, int depth, bool checked);
template <Side Us> int search_root(Position& pos, int alpha, int beta, int depth);
template <Side Us> void search_root_multi(Position& pos, int depth);

// Deepest remaining depth a node works with. Iterations go to 250 half-plies and
// the singular extension can add up to two per level near the root, but the
// table keeps depths in 8 bits and the history update is bounded only below
// 256: deeper requests are searched at this depth.
constexpr int MAX_SEARCH_DEPTH = 250;

inline int floor_log2(unsigned v) { return 31 - __builtin_clz(v); }

// A move of our pawn to relative rank `min_rank` (0-based) or beyond whose
// destination has no enemy pawn ahead of it on its own or a neighbouring file.
// Read after the move is made (the capture of a blocker counts).
template <Side Us> inline bool passed_pawn_move(const Position& pos, int piece, int to, int min_rank) {
    using C = Colour<Us>;
    if (piece != C::pawn || C::relative_rank(rank_of(to)) < min_rank) return false;
    const Bitboard ahead = Us == WHITE ? PASSED_MASK_WHITE[to] : PASSED_MASK_BLACK[to];
    return (ahead & pos.piece_bb[C::enemy_pawn]) == 0;
}

// Table key of an exclusion search for the side to move Us.
template <Side Us> inline uint64_t exclusion_key_for(const Position& pos, Move x) {
    using C = Colour<Us>;
    return pos.state->key ^ zobrist_piece[C::king][move_from(x)] ^ zobrist_piece[C::enemy_king][move_to(x)];
}

// The table probe of the zero-window searches. Walks the bucket, takes the hash
// move (deepest lower bound with a move, written into best_move_slot at once)
// and answers a cut-off when a bound of sufficient depth decides the window.
// The template flags add the node kind's conditions: a lower bound needs
// "no HASH_LOWER_ALL mark" (cut nodes) and/or "side has pieces or the entry has a
// move" (not in check); an upper bound needs "no HASH_UPPER_CUT mark" (all
// nodes). A cut-off refreshes the entry's age. Bounds of depth 0 are absent.
template <bool LowerNotAll, bool LowerNeedsPieces, bool UpperNotCut>
inline bool probe_zero_window(Position& pos, uint64_t key, int beta, int depth, bool pieces, int& value,
                              Move& hm) {
    HashEntry* e = hash_bucket(key);
    const uint32_t lock = hash_lock(key);
    const int d = depth > 1 ? depth : 1;
    int hm_depth = 0;
    hm = 0;
    for (int i = 0; i < HASH_BUCKET_SIZE; i++, e++) {
        if (e->lock != lock) continue;
        const HashEntryValue h = hash_entry_copy(*e);
        if (h.move && h.depth_lower > hm_depth) {
            hm_depth = h.depth_lower;
            hm = h.move;
            best_move_slot(pos) = hm;
        }
        if (h.depth_lower >= d && h.value_lower >= beta && (!LowerNotAll || !(h.flags & HASH_LOWER_ALL)) &&
            (!LowerNeedsPieces || pieces || h.move)) {
            e->age = uint8_t(hash_generation);
            value = h.value_lower;
            return true;
        }
        if (h.depth_upper >= d && h.value_upper < beta && (!UpperNotCut || !(h.flags & HASH_UPPER_CUT))) {
            e->age = uint8_t(hash_generation);
            value = h.value_upper;
            return true;
        }
    }
    return false;
}

// Orders the evasions of a side in check for the searches that search them all:
// scored captures keep their generator key, then the two killers, then the rest
// by history. The hash move is either dropped from the list (it is searched
// before the list) or lifted to the top. Sorts descending; returns the count.
template <Side Us>
inline int order_evasions(const Position& pos, MoveEntry* list, MoveEntry* end, uint32_t hm, bool drop_hm) {
    const PositionState* st = pos.state;
    const uint16_t(*hist)[64] = thread_tables[pos.thread_index].history;
    int n = 0;
    for (MoveEntry* p = list; p < end; p++) {
        uint32_t e = *p;
        const uint32_t m = e & MOVE_MASK;
        if (m == hm) {
            if (drop_hm) continue;
            e |= 0xffff0000u;
        } else if (e > 0x80000000u) {
        } else if (m == st->killer1) {
            e |= 0x7fff8000u;
        } else if (m == st->killer2) {
            e |= 0x7fff0000u;
        } else {
            e |= uint32_t(hist[pos.board[move_from(m)]][move_to(m)]) << 15;
        }
        list[n++] = e;
    }
    list[n] = 0;
    for (int i = 1; i < n; i++) {
        const MoveEntry e = list[i];
        int j = i;
        while (j > 0 && list[j - 1] < e) {
            list[j] = list[j - 1];
            j--;
        }
        list[j] = e;
    }
    return n;
}

// The window of the lazy evaluation after a move of a zero-window node: a score
// that far outside (beta - 1, beta) is not computed in full.
constexpr int LAZY_MARGIN = 300;

// Zero-window child (side Us to move, not in check) by remaining depth:
// quiescence at 1 or less, low-depth search for 2..7, the given node kind above.
template <Side Us, NodeKind K> inline int search_child(Position& pos, int beta, int depth) {
    if (depth <= 1) return qsearch<Us>(pos, beta, 0);
    if (depth <= 7) return search_low<Us>(pos, beta, depth);
    return search_node<Us, K>(pos, beta, depth, 0);
}

// Zero-window child in check: the low-depth in-check search up to 7, the given
// node kind above.
template <Side Us, NodeKind K> inline int search_child_check(Position& pos, int beta, int depth) {
    if (depth <= 7) return search_low_check<Us>(pos, beta, depth > 0 ? depth : 0);
    return search_node_check<Us, K>(pos, beta, depth, 0);
}

// The pruning and reductions of the move loop of a cut, all or exclusion node
// (not in check), fixed once per node from its bound, depth and static score.
// n is the node's move count before the move (tried, pruned and skipped moves).
template <Side Us, NodeKind K> struct ZeroWindowRules {
    static constexpr bool CUT = K == NODE_KIND_CUT;
    static constexpr bool ALL = K == NODE_KIND_ALL;
    static constexpr bool EXC = K == NODE_KIND_EXCLUDE;
    static constexpr int late_count = CUT ? 2 : 5;

    int depth;
    int beta;
    int e; // the node's static score
    int t_base; // the futility threshold is t_base + 2n
    int gain_margin;
    int futility_margin;
    Bitboard discoverers; // our pieces that may uncover a check
    const int16_t (*gains)[4096];

    ZeroWindowRules(const Position& pos, int beta_, int depth_)
        : depth(depth_), beta(beta_), e(pos.state->eval), t_base(beta_ + (EXC ? 30 : 35)),
          gain_margin(depth_ < 20 ? (CUT ? 1 : ALL ? 5 : 6) << (depth_ - 6) : 0),
          futility_margin(depth_ < 20 ? 1 << (depth_ - 5) : 0),
          discoverers(Colour<Us>::enemy_king_blockers(pos.state)), gains(thread_tables[pos.thread_index].gain) {}

    // Before the move is made, below depth 20, quiet moves only (the picker's
    // stage after the move was taken): gain pruning, a late move whose expected
    // positional gain cannot lift the static score to the threshold; exchange
    // pruning (all and exclusion nodes), a move that loses material when the
    // score is short of beta anyway. Never a move that may uncover a check, nor
    // a killer (gain) or a move flagged by the picker (exchange).
    bool pruned_before_make(const Position& pos, uint32_t entry, int stage, int n) const {
        if (depth >= 20 || stage != PICK_QUIET) return false;
        const Move m = Move(entry & MOVE_MASK);
        const int from = move_from(m);
        if (discoverers & bit(from)) return false;
        const int piece = pos.board[from];
        if (n > 5 && !(entry & 0xe000) && gains[piece][m & 0xfff] + gain_margin + e < t_base + 2 * n) return true;
        return !CUT && futility_margin + e < beta + 125 && piece != Colour<Us>::king && !(entry & ENTRY_FLAG) &&
               !see_ok<Us>(pos, m);
    }

    // After a non-checking move is made: a late move that captured nothing and
    // whose new static score stays short is taken back unsearched.
    bool late_futile(const Position& pos, int n) const {
        return n > late_count && depth < 20 && pos.state->captured == 0 &&
               futility_margin - pos.state->eval < n + beta - 15;
    }

    // The reduced first try of a non-checking move with extension x, which
    // stands when it fails low: quiet moves only, in cut nodes unextended
    // ones, in the others from the fourth move on. True with its depth d.
    bool reduced_try(int stage, int n, int x, int& d) const {
        if (stage != PICK_QUIET || (CUT ? x != 0 : n < 3)) return false;
        d = CUT ? depth - 6 - floor_log2(unsigned(n + 4)) : depth + x - 2 - floor_log2(unsigned(n + 1));
        return true;
    }
};

// The search of a made, legal move m of a cut, all or exclusion node by the
// node's rules (picker stage and move count n before the move, extension x):
// the in-check child, or late futility, the reduced first try and the full
// search. False when late futility leaves the move unsearched (the caller
// takes it back); else true with its value v. The node's own loop and the
// threads at a shared node both search their moves through it.
template <Side Us, NodeKind K>
inline bool search_made_move(Position& pos, const ZeroWindowRules<Us, K>& rules, bool check, int stage, int n, int x,
                             int& v) {
    constexpr Side Them = Colour<Us>::them;
    constexpr NodeKind CHILD = K == NODE_KIND_CUT ? NODE_KIND_ALL : NODE_KIND_CUT;
    const int beta = rules.beta, depth = rules.depth;
    if (check) {
        v = K == NODE_KIND_CUT ? -search_node_check<Them, CHILD>(pos, 1 - beta, depth - 2 + std::max(x, 1), 0)
                               : -search_node_check<Them, CHILD>(pos, 1 - beta, depth - 1, 0);
        return true;
    }
    if (rules.late_futile(pos, n)) return false;
    int d;
    if (rules.reduced_try(stage, n, x, d)) {
        v = -search_child<Them, CHILD>(pos, 1 - beta, d);
        if (v < beta) return true;
    }
    v = -search_child<Them, CHILD>(pos, 1 - beta, depth + x - 2);
    return true;
}
