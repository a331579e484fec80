// King safety and the double-threat terms.
#include "eval/king_safety.h"

#include <initializer_list>

#include "board/tables.h"

namespace {

// Rook squares a king on that square shuts in (the same table for both kings;
// each king reads its own rooks).
constexpr Bitboard sq_bits(std::initializer_list<int> squares) {
    Bitboard b = 0;
    for (int s : squares) b |= 1ULL << s;
    return b;
}
struct ShutInTable {
    Bitboard t[64];
    constexpr ShutInTable() : t{} {
        t[B1] = sq_bits({A1, A2});
        t[C1] = sq_bits({A1, B1, A2, B2});
        t[F1] = sq_bits({G1, H1, G2, H2});
        t[G1] = sq_bits({H1, H2});
        t[B8] = sq_bits({A8, A7});
        t[C8] = sq_bits({A8, B8, A7, B7});
        t[F8] = sq_bits({G8, H8, G7, H7});
        t[G8] = sq_bits({H8, H7});
    }
};
constexpr ShutInTable ROOK_SHUT_IN;

constexpr Bitboard B_FILE_BITS = 0x0202020202020202ULL;
constexpr Bitboard G_FILE_BITS = 0x4040404040404040ULL;
constexpr Bitboard A_FILE_BITS = 0x0101010101010101ULL;
constexpr Bitboard H_FILE_BITS = 0x8080808080808080ULL;

inline int attacker_factor(int n) { return n >= 8 ? 50 : n * n; }

// Danger to a king from the enemy counter, plus its shelter; reduced by k/8
// when the attacker has no queen (k = its rooks, bishops and knights).
inline int danger(int attackers, int weight, int shelter, bool attacker_has_queen, int attacker_pieces) {
    const int t = attacker_factor(attackers) * weight / 8 + shelter;
    return attacker_has_queen ? t : attacker_pieces * t / 8;
}

// Edge-file term for a king of the defending side: an enemy rook or queen on
// the neighbouring file of a king on the a- or h-file.
inline int32_t edge_file(int king, Bitboard enemy_heavy, Bitboard pawns) {
    Bitboard next = 0;
    if (bit(king) & A_FILE_BITS)
        next = B_FILE_BITS;
    else if (bit(king) & H_FILE_BITS)
        next = G_FILE_BITS;
    if (!(enemy_heavy & next)) return 0;
    return (pawns & next) ? 5 : make_score(5, 20);
}

} // namespace

void evaluate_king_safety(Position& pos, EvalContext& ctx) {
    const int wk = pos.white_king_sq, bk = pos.black_king_sq;
    const Bitboard wp = pos.piece_bb[W_PAWN], bp = pos.piece_bb[B_PAWN];
    const Bitboard pawns = wp | bp;
    int32_t score = 0;

    // 1. Loose enemy pawns next to the king.
    if (bp & KING_ATTACKS[wk] & ~ctx.attacks[BLACK]) score += 5;
    if (wp & KING_ATTACKS[bk] & ~ctx.attacks[WHITE]) score -= 5;

    // 2. Rooks shut in by their own king.
    if (Bitboard r = ROOK_SHUT_IN.t[wk] & pos.piece_bb[W_ROOK]) {
        if (Bitboard p = wp & RAY_NORTH[lsb(r)]) score += make_score(10 * rank_of(lsb(p)) - 60, 0);
    }
    if (Bitboard r = ROOK_SHUT_IN.t[bk] & pos.piece_bb[B_ROOK]) {
        if (Bitboard p = bp & RAY_SOUTH[msb(r)]) score += make_score(10 * rank_of(msb(p)) - 10, 0);
    }

    // 3. Danger from the pieces bearing on each king zone.
    const PawnHashEntry& e = *ctx.pawns;
    const int black_pieces = popcount(pos.piece_bb[B_ROOK] | pos.piece_bb[B_BISHOP_LIGHT] |
                                      pos.piece_bb[B_BISHOP_DARK] | pos.piece_bb[B_KNIGHT]);
    const int white_pieces = popcount(pos.piece_bb[W_ROOK] | pos.piece_bb[W_BISHOP_LIGHT] |
                                      pos.piece_bb[W_BISHOP_DARK] | pos.piece_bb[W_KNIGHT]);
    score -= make_score(danger(ctx.king_attackers[BLACK], ctx.king_weight[BLACK],
                               score_opening(e.white_shelter), pos.piece_bb[B_QUEEN] != 0, black_pieces),
                        0);
    score += make_score(danger(ctx.king_attackers[WHITE], ctx.king_weight[WHITE],
                               score_opening(e.black_shelter), pos.piece_bb[W_QUEEN] != 0, white_pieces),
                        0);

    // Double threats.
    if (ctx.threats[WHITE] > 1) score += make_score(15, 25);
    if (ctx.threats[BLACK] > 1) score -= make_score(15, 25);

    // 4. A king cut off on the edge file.
    score += edge_file(bk, pos.piece_bb[W_ROOK] | pos.piece_bb[W_QUEEN], pawns);
    score -= edge_file(wk, pos.piece_bb[B_ROOK] | pos.piece_bb[B_QUEEN], pawns);

    ctx.score += score;
}
