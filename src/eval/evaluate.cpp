// The main evaluation: material lookup, the evaluation cache, the pawn hash,
// the pawn-ending path, the lazy exit, the full piece walk with king safety
// and passed pawns, scaling, damping and the special endings.
#include "eval/evaluate.h"

#include <cstring>

#include "board/colour.h"
#include "board/tables.h"
#include "eval/activity.h"
#include "eval/attack_maps.h"
#include "eval/endings.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "movegen/movegen.h"
#include "platform/platform.h"

void eval_cache_clear() {
    for (int t = 0; t < thread_tables_ready; t++) std::memset(static_cast<void*>(eval_cache[t]), 0, sizeof eval_cache[t]);
}

namespace {

constexpr Bitboard A_FILE_BITS = 0x0101010101010101ULL;
constexpr Bitboard H_FILE_BITS = 0x8080808080808080ULL;

// Opening and endgame halves mixed by the game phase (32 = all pieces on).
inline int interpolate(int32_t packed, int phase) {
    return (score_opening(packed) * phase + score_endgame(packed) * (32 - phase)) / 32;
}

inline void cache_store(const Position& pos, int eval) {
    const uint64_t word = (pos.state->key & ~0xffffULL) | uint16_t(eval);
    eval_cache[pos.thread_index][pos.state->key & (EVAL_CACHE_SIZE - 1)].store(word);
}

// KBNK: 20 per king step from the nearer corner of the pair, plus 10 for the
// smaller of its file and rank distance to a corner.
inline int corner_distance(int king, bool light_corners) {
    const int c1 = light_corners ? A8 : A1, c2 = light_corners ? H1 : H8;
    auto off_line = [king](int c) {
        int df = file_of(king) - file_of(c), dr = rank_of(king) - rank_of(c);
        df = df < 0 ? -df : df;
        dr = dr < 0 ? -dr : dr;
        return df < dr ? df : dr;
    };
    const int d = DISTANCE[king][c1] < DISTANCE[king][c2] ? DISTANCE[king][c1] : DISTANCE[king][c2];
    const int o1 = off_line(c1), o2 = off_line(c2);
    return 20 * d + 10 * (o1 < o2 ? o1 : o2);
}

// The known draws of a side whose only piece is one knight or one bishop.
template <Side Us> bool lone_minor_draw(const Position& pos) {
    using C = Colour<Us>;
    const Bitboard own = pos.piece_bb[C::pawn], enemy = pos.piece_bb[C::enemy_pawn];
    if (!own) return true;
    const Bitboard zone = KING_ZONE[C::enemy_king_sq(pos)];
    const int a8 = C::relative_square(A8), h8 = C::relative_square(H8);
    if (pos.piece_bb[C::knight]) {
        if (own == bit(C::relative_square(A7)) && (zone & bit(a8))) return true;
        if (own == bit(C::relative_square(H7)) && (zone & bit(h8))) return true;
    }
    // The bishop that does not control the promotion corner of a rook pawn.
    const uint8_t h_bishop = Us == WHITE ? C::bishop_light : C::bishop_dark;
    const uint8_t a_bishop = Us == WHITE ? C::bishop_dark : C::bishop_light;
    if (pos.piece_bb[h_bishop] && !(own & ~H_FILE_BITS) && (zone & bit(h8))) {
        const bool exception = (own & bit(C::relative_square(H5))) &&
                               enemy == (bit(C::relative_square(H6)) | bit(C::relative_square(G7)));
        if (!exception) return true;
    }
    if (pos.piece_bb[a_bishop] && !(own & ~A_FILE_BITS) && (zone & bit(a8))) {
        const bool exception = (own & bit(C::relative_square(A5))) &&
                               enemy == (bit(C::relative_square(A6)) | bit(C::relative_square(B7)));
        if (!exception) return true;
    }
    return false;
}

// Side to move with king and blocked pawns only, every king step attacked and
// not in check: no legal move, so the score is a draw.
template <Side Us>
bool stalemate_guard(const Position& pos, uint8_t flags, Bitboard enemy_attacks, Bitboard checkers) {
    using C = Colour<Us>;
    if (pos.side != Us || (flags & (Us == WHITE ? MF_WHITE_PIECES : MF_BLACK_PIECES))) return false;
    const Bitboard pawns = pos.piece_bb[C::pawn];
    const int king = C::king_sq(pos);
    if (pos.piece_bb[C::pieces] & ~(pawns | bit(king))) return false;
    const Bitboard pushed = Us == WHITE ? pawns << 8 : pawns >> 8;
    if (pushed & ~pos.occupied) return false;
    return !(KING_ATTACKS[king] & ~enemy_attacks) && !checkers;
}

} // namespace

bool lone_minor_cannot_win(const Position& pos, Side us) {
    return us == WHITE ? lone_minor_draw<WHITE>(pos) : lone_minor_draw<BLACK>(pos);
}

void update_gain(Position& pos, Move m) {
    const PositionState* st = pos.state;
    if (st->captured) return;
    const PositionState* prev = st - 1;
    int g = pos.side == BLACK ? st->eval_positional - prev->eval_positional
                              : prev->eval_positional - st->eval_positional;
    g = g > 32767 ? 32767 : g < -32768 ? -32768 : g;
    int16_t& entry = thread_tables[pos.thread_index].gain[pos.board[move_to(m)]][m & 0xfff];
    if (entry > g)
        entry--;
    else
        entry = int16_t(g);
}

void evaluate(Position& pos, int32_t lo, int32_t hi, Move last_move) {
    PositionState* st = pos.state;
    const PositionState* prev = st > pos.state_stack ? st - 1 : nullptr;
    const int prev_positional = prev ? prev->eval_positional : 0;
    const int prev_lazy = prev ? prev->lazy_count : 0;
    __builtin_prefetch(&pawn_hash[st->pawn_key & (pawn_hash_entry_count - 1)]);

    // 1. Material.
    const MaterialScore material = material_lookup(pos);
    const int m = material.value, scale = material.scale;
    const int phase = material_phase(st->material_index);
    const uint8_t flags = st->material_flags;

    // 2. Evaluation cache.
    const uint64_t word = eval_cache[pos.thread_index][st->key & (EVAL_CACHE_SIZE - 1)].load();
    if (((word ^ st->key) & ~0xffffULL) == 0) {
        st->lazy_count = 0;
        compute_attack_maps(pos);
        const int v = int16_t(uint16_t(word));
        st->eval_positional = (pos.side == WHITE ? v : -v) - m;
        st->eval = v;
    } else {
        // 3. Pawn hash probe.
        PawnHashEntry entry;
        bool entry_ok = pawn_hash_probe(pos, entry);

        // 4. King and pawn endings.
        if (phase == 0) {
            if (pos.side == WHITE)
                evaluate_pawn_ending_white(pos, m, scale, entry);
            else
                evaluate_pawn_ending_black(pos, m, scale, entry);
            st->lazy_count = 1;
            st->eval_positional = 0;
            cache_store(pos, st->eval);
            return;
        }

        // 5. The lazy test of a lone minor needs the pawn files.
        if ((flags & (MF_WHITE_LONE_MINOR | MF_BLACK_LONE_MINOR)) && !entry_ok) {
            evaluate_pawns(pos, entry);
            entry_ok = true;
        }

        // 6. Lazy exit: the previous positional score plus the piece-square
        // change of the last move, when that is far enough outside the window.
        if ((!(flags & MF_WHITE_LONE_MINOR) || entry.white_pawn_files > 1) &&
            (!(flags & MF_BLACK_LONE_MINOR) || entry.black_pawn_files > 1) && !(flags & MF_KBNK)) {
            // Without a move (a null move copies `captured` forward from the
            // record before) there is no piece-square change to add.
            int32_t delta = 0;
            if (last_move) {
                const int to = move_to(last_move), from = move_from(last_move);
                const int piece = pos.board[to];
                delta = pst[piece][to] - pst[piece][from];
                if (st->captured) delta -= pst[st->captured][to];
            }
            const int w = prev_positional + interpolate(delta, phase);
            const int64_t e0 = int64_t(m) + w;
            const int64_t margin = 16 * prev_lazy;
            bool lazy;
            if (pos.side == WHITE)
                lazy = e0 < -int64_t(hi) - margin || e0 > -int64_t(lo) + margin;
            else
                lazy = e0 < int64_t(lo) - margin || e0 > int64_t(hi) + margin;
            if (lazy) {
                st->eval = int32_t(pos.side == WHITE ? e0 : -e0);
                st->lazy_count = uint8_t(prev_lazy + 1);
                st->eval_positional = w;
                compute_attack_maps(pos);
                return;
            }
        }

        // 7. Pawn entry.
        if (!entry_ok) evaluate_pawns(pos, entry);

        // 8. Accumulate.
        const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
        const int wk = pos.white_king_sq, bk = pos.black_king_sq;
        EvalContext ctx;
        start_eval_context(ctx, pos, entry, entry.pawn_score + st->pst_score);

        evaluate_pieces_white(pos, ctx);
        evaluate_pieces_black(pos, ctx);

        ctx.attacks[WHITE] |= KING_ATTACKS[wk];
        ctx.attacks[BLACK] |= KING_ATTACKS[bk];
        if (KING_ATTACKS[wk] & bit(bk)) {
            ctx.checkers[WHITE] |= bit(wk);
            ctx.checkers[BLACK] |= bit(bk);
        }
        evaluate_king_safety(pos, ctx);
        evaluate_passed_pawns(pos, ctx);

        st->white_attacks = ctx.attacks[WHITE];
        st->black_attacks = ctx.attacks[BLACK];
        st->black_king_checkers = ctx.checkers[WHITE];
        st->white_king_checkers = ctx.checkers[BLACK];
        st->black_king_blockers = ctx.blockers[WHITE];
        st->white_king_blockers = ctx.blockers[BLACK];

        // 9. Scale.
        int v = (m + interpolate(ctx.score, phase)) * scale / 128;

        // 10. Damping in pawn structures that are hard to win.
        if (v >= 1)
            v -= (v < 100 ? v : 100) * entry.white_draw_weight / 64;
        else
            v += (-v < 100 ? -v : 100) * entry.black_draw_weight / 64;

        // 11. Special endings.
        if (flags & MF_KBNK) {
            if (v < 1)
                v += corner_distance(wk, (pos.piece_bb[B_BISHOP_LIGHT]) != 0);
            else
                v -= corner_distance(bk, (pos.piece_bb[W_BISHOP_LIGHT]) != 0);
        }
        if (st->reversible > 50) v = (114 - st->reversible) * v / 64;
        if (v < 1) {
            if (stalemate_guard<WHITE>(pos, flags, st->black_attacks, st->white_king_checkers)) v = 0;
            if (flags & MF_BLACK_LONE_MINOR) {
                if (lone_minor_draw<BLACK>(pos)) v = 0;
                if (!bp) v = 0;
            }
        }
        if (v >= 1) {
            if (stalemate_guard<BLACK>(pos, flags, st->white_attacks, st->black_king_checkers)) v = 0;
            if (flags & MF_WHITE_LONE_MINOR) {
                if (lone_minor_draw<WHITE>(pos)) v = 0;
                if (!wp) v = 0;
            }
        }

        // 12. Store.
        st->eval = pos.side == WHITE ? v : -v;
        st->eval_positional = v - m;
        st->lazy_count = 0;
        cache_store(pos, st->eval);
    }

    // 13. Gain of the quiet move that led here.
    if (last_move && prev && prev->lazy_count == 0) update_gain(pos, last_move);
}
