// Piece activity: the piece walk of a full evaluation. Every knight, bishop,
// rook and queen is visited once; it is scored for mobility, threats, file,
// rank, outposts and pins, and its attacks go into the maps of the current
// record and into the king-attack counters that king safety reads.
#pragma once

#include "board/position.h"
#include "board/tables.h"
#include "eval/pawns.h"

// Working state of one full evaluation, indexed by side (WHITE = 1, BLACK = 0).
struct EvalContext {
    const PawnHashEntry* pawns;
    int32_t score;            // packed positional accumulator, White's view
    Bitboard pawn_attacks[2]; // squares attacked by the side's pawns
    Bitboard attacks[2];      // squares attacked by the side (white_attacks / black_attacks)
    Bitboard checkers[2];     // the side's pieces giving check to the enemy king
    Bitboard blockers[2];     // squares found between the side's sliders and the enemy king
    int threats[2];           // threats made by the side (j for White, i for Black)
    int king_attackers[2];    // the side's pieces bearing on the enemy king zone
    int king_weight[2];       // their weights
};

// Blocked pawns and the piece walk of one side, queens, rooks, bishops, knights.
void evaluate_pieces_white(Position& pos, EvalContext& ctx);
void evaluate_pieces_black(Position& pos, EvalContext& ctx);

// Pawn attacks of a whole set.
inline Bitboard white_pawn_attack_set(Bitboard p) {
    return ((p & ~0x0101010101010101ULL) << 7) | ((p & ~0x8080808080808080ULL) << 9);
}
inline Bitboard black_pawn_attack_set(Bitboard p) {
    return ((p & ~0x0101010101010101ULL) >> 9) | ((p & ~0x8080808080808080ULL) >> 7);
}

// The context before the piece walk: the pawns' attacks, their checks and
// their share of the king-attack counts; `score` starts the accumulator.
inline void start_eval_context(EvalContext& ctx, const Position& pos, const PawnHashEntry& entry, int32_t score) {
    const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
    const int wk = pos.white_king_sq, bk = pos.black_king_sq;
    ctx.pawns = &entry;
    ctx.score = score;
    ctx.pawn_attacks[WHITE] = ctx.attacks[WHITE] = white_pawn_attack_set(wp);
    ctx.pawn_attacks[BLACK] = ctx.attacks[BLACK] = black_pawn_attack_set(bp);
    ctx.checkers[WHITE] = wp & BLACK_PAWN_ATTACKS[bk];
    ctx.checkers[BLACK] = bp & WHITE_PAWN_ATTACKS[wk];
    ctx.blockers[WHITE] = ctx.blockers[BLACK] = 0;
    ctx.threats[WHITE] = ctx.threats[BLACK] = 0;
    ctx.king_attackers[WHITE] = (ctx.pawn_attacks[WHITE] & KING_ATTACKS[bk]) ? 1 : 0;
    ctx.king_attackers[BLACK] = (ctx.pawn_attacks[BLACK] & KING_ATTACKS[wk]) ? 1 : 0;
    ctx.king_weight[WHITE] = ctx.king_weight[BLACK] = 0;
}
