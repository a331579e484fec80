// Piece activity terms and the attack, pin and check maps of a full evaluation.
#include "eval/activity.h"

#include "board/colour.h"
#include "board/tables.h"

namespace {

constexpr int32_t S(int o, int e) { return make_score(o, e); }

// Pin bonus by the piece code on the lowest blocker square, one row per slider
// and line. Black sliders read the same rows with the blocker's colour
// exchanged (code ^ 8).
enum PinRow { PIN_BISHOP, PIN_ROOK, PIN_QUEEN_DIAGONAL, PIN_QUEEN_ORTHOGONAL };
constexpr int32_t PIN_BONUS[4][16] = {
    // -, WP, WN, WK, WBL, WBD, WR, WQ, -, BP, BN, BK, BBL, BBD, BR, BQ
    {0, S(3, 5), S(3, 5), S(3, 5), 0, 0, S(3, 5), 0, 0, S(2, 5), S(2, 5), 0, 0, 0, S(15, 25), S(10, 20)},
    {0, 0, S(3, 5), S(3, 5), S(3, 5), S(3, 5), 0, 0, 0, S(2, 5), S(2, 5), 0, S(2, 5), S(2, 5), 0, S(10, 20)},
    {0, S(1, 2), S(2, 4), S(2, 4), 0, 0, S(2, 4), 0, 0, 0, S(2, 5), 0, 0, 0, S(2, 5), 0},
    {0, 0, S(2, 4), S(2, 4), S(2, 4), S(2, 4), 0, 0, 0, 0, S(2, 5), 0, S(2, 5), S(2, 5), 0, 0},
};

// Trapped bishops: the enemy pawn square that shuts the bishop in, and the one
// that makes it worse. 0 = no entry (a1 is never one of these squares).
struct TrapSquares {
    uint8_t first, second;
};
constexpr TrapSquares make_traps_entry(int s) {
    switch (s) {
    case A7:
        return {B6, C7};
    case H7:
        return {G6, F7};
    case B8:
        return {C7, D8};
    case G8:
        return {F7, E8};
    case A6:
        return {B5, C6};
    case H6:
        return {G5, F6};
    case A2:
        return {B3, C2};
    case H2:
        return {G3, F2};
    case B1:
        return {C2, D1};
    case G1:
        return {F2, E1};
    case A3:
        return {B4, C3};
    case H3:
        return {G4, F3};
    default:
        return {0, 0};
    }
}
struct TrapTable {
    TrapSquares t[64];
    constexpr TrapTable() : t{} {
        for (int s = 0; s < 64; s++) t[s] = make_traps_entry(s);
    }
};
constexpr TrapTable TRAPPED_BISHOP;

constexpr Bitboard FILES_B_TO_G = 0x7e7e7e7e7e7e7e7eULL;

template <Side Us> struct Geometry {
    static constexpr Bitboard rank_rel(int r) { return 0xffULL << (8 * (Us == WHITE ? r : 7 - r)); }
    static constexpr Bitboard RANK6 = rank_rel(5), RANK7 = rank_rel(6), RANK8 = rank_rel(7);
    static constexpr Bitboard OUTPOST_ZONE = FILES_B_TO_G & (rank_rel(3) | rank_rel(4) | rank_rel(5));
    static Bitboard above(int sq) {
        return Us == WHITE ? RANKS_ABOVE[rank_of(sq)] : RANKS_BELOW[rank_of(sq)];
    }
    static Bitboard below(int sq) {
        return Us == WHITE ? RANKS_BELOW[rank_of(sq)] : RANKS_ABOVE[rank_of(sq)];
    }
    static Bitboard forward(int sq) { return Us == WHITE ? RAY_NORTH[sq] : RAY_SOUTH[sq]; }
    static Bitboard attack_span(int sq) {
        return Us == WHITE ? ATTACK_SPAN_WHITE[sq] : ATTACK_SPAN_BLACK[sq];
    }
    // Of a set on one file ahead of a piece, the square nearest to it.
    static int nearest_ahead(Bitboard b) { return Us == WHITE ? lsb(b) : msb(b); }
};

// What the walk of one side adds to the context, gathered in locals: the walk
// also writes the pinner bytes of the Position, and a byte store may alias any
// field of the context, which would keep the compiler from holding these in
// registers. Merged into the context once at the end.
struct SideTally {
    Bitboard attacks = 0, checkers = 0, blockers = 0;
    int threats = 0, enemy_threats = 0, king_attackers = 0, king_weight = 0;
};

// Attacks into the map and the check test, for every piece.
inline void add_attacks(SideTally& t, int sq, Bitboard a, int enemy_king) {
    t.attacks |= a;
    if (a & bit(enemy_king)) t.checkers |= bit(sq);
}

// Blocker test of a slider whose empty-board ray of that line type holds the
// enemy king: the squares its line attacks share with the king's, and the pin
// bonus of the piece on the lowest of them.
template <Side Us>
inline int32_t add_pin(Position& pos, SideTally& t, int sq, Bitboard line_attacks,
                       Bitboard king_line_attacks, PinRow row) {
    const Bitboard n = line_attacks & king_line_attacks;
    t.blockers |= n;
    if (!n) return 0;
    const int b = lsb(n);
    (Us == WHITE ? pos.black_king_pinner : pos.white_king_pinner)[b] = uint8_t(sq);
    const int code = pos.board[b];
    return PIN_BONUS[row][Us == WHITE ? code : code ^ 8];
}

// The walk of one side: blocked pawns, then queens, rooks, bishops and knights,
// each kind in increasing square order. Scores are summed in Us's view.
template <Side Us> void walk_pieces(Position& pos, EvalContext& ctx) {
    using C = Colour<Us>;
    using G = Geometry<Us>;
    constexpr Side Them = opposite(Us);

    const Bitboard own = pos.piece_bb[C::pieces], enemy = pos.piece_bb[C::enemy_pieces];
    const Bitboard occupied = pos.occupied;
    const Bitboard own_pawns = pos.piece_bb[C::pawn], enemy_pawns = pos.piece_bb[C::enemy_pawn];
    const Bitboard pa_own = ctx.pawn_attacks[Us], pa_enemy = ctx.pawn_attacks[Them];
    const int own_king = C::king_sq(pos), enemy_king = C::enemy_king_sq(pos);
    const Bitboard kz_own = KING_ATTACKS[own_king], kz_enemy = KING_ATTACKS[enemy_king];
    const Bitboard undefended = enemy & ~pa_enemy; // enemy pieces not covered by enemy pawns
    const Bitboard minor_targets = (~pa_enemy & ~own) | (enemy & ~enemy_pawns);
    const Bitboard enemy_bishops = pos.piece_bb[C::enemy_bishop_light] | pos.piece_bb[C::enemy_bishop_dark];
    const Bitboard enemy_minors = pos.piece_bb[C::enemy_knight] | enemy_bishops;
    const Bitboard enemy_heavy = pos.piece_bb[C::enemy_queen] | pos.piece_bb[C::enemy_rook];
    const Bitboard king_diagonal = bishop_attacks(pos, enemy_king),
                   king_orthogonal = rook_attacks(pos, enemy_king);
    int32_t score = 0;
    SideTally t;

    // 1. Blocked pawns.
    const Bitboard pushed = Us == WHITE ? own_pawns << 8 : own_pawns >> 8;
    score -= S(3, 10) * popcount(pushed & occupied);

    // 2. Queens.
    for (Bitboard b = pos.piece_bb[C::queen]; b;) {
        const int sq = pop_lsb(b);
        const Bitboard diag = bishop_attacks(pos, sq), orth = rook_attacks(pos, sq);
        const Bitboard a = diag | orth;
        add_attacks(t, sq, a, enemy_king);
        if (BISHOP_EMPTY[sq] & bit(enemy_king))
            score += add_pin<Us>(pos, t, sq, diag, king_diagonal, PIN_QUEEN_DIAGONAL);
        else if (ROOK_EMPTY[sq] & bit(enemy_king))
            score += add_pin<Us>(pos, t, sq, orth, king_orthogonal, PIN_QUEEN_ORTHOGONAL);

        if (a & kz_own) score += S(5, 2);
        score += S(2, 2) * popcount(a & ~pa_enemy & ~own);
        if (a & undefended) score += S(4, 4);
        if (pa_enemy & bit(sq)) score -= S(8, 12), t.enemy_threats++;
        if ((bit(sq) & G::RANK7) && ((enemy_pawns | bit(enemy_king)) & (G::RANK7 | G::RANK8))) {
            if ((orth & G::RANK7 & pos.piece_bb[C::rook]) && (bit(enemy_king) & G::RANK8))
                score += S(15, 40);
            else
                score += S(5, 25);
        }
        if (a & kz_enemy) t.king_attackers++, t.king_weight += 40;
    }

    // 3. Rooks.
    for (Bitboard b = pos.piece_bb[C::rook]; b;) {
        const int sq = pop_lsb(b);
        const Bitboard a = rook_attacks(pos, sq);
        add_attacks(t, sq, a, enemy_king);
        if (ROOK_EMPTY[sq] & bit(enemy_king))
            score += add_pin<Us>(pos, t, sq, a, king_orthogonal, PIN_ROOK);

        if (a & kz_own) score += S(3, 1);
        score += S(2, 3) * popcount(a & ~pa_enemy & ~own_pawns);
        if (a & undefended & enemy_pawns) score += S(2, 3);
        if (a & undefended & enemy_minors) score += S(4, 5);
        if (a & pos.piece_bb[C::enemy_queen]) score += S(5, 5), t.threats++;
        if (pa_enemy & bit(sq)) score -= S(7, 10), t.enemy_threats++;

        const Bitboard ahead = G::forward(sq);
        if (!(own_pawns & ahead)) {
            if (Bitboard p = enemy_pawns & ahead) {
                const int t = G::nearest_ahead(p);
                score += (enemy_pawns & ADJACENT_FILES[file_of(t)] & G::above(t)) ? S(3, 6) : S(8, 11);
            } else if (Bitboard m = enemy_minors & pa_enemy & ahead) {
                const int t = G::nearest_ahead(m);
                score += (own_pawns & ADJACENT_FILES[file_of(t)] & G::below(t)) ? S(18, 11) : S(13, 6);
            } else {
                score += S(23, 16);
            }
            if (ahead & bit(enemy_king)) score += S(15, 0);
        }

        if ((bit(sq) & G::OUTPOST_ZONE) && !(enemy_pawns & G::attack_span(sq)) && (pa_own & bit(sq)))
            score += (a & RANK_MASK[rank_of(sq)] & (kz_enemy | undefended)) ? S(4, 6) : S(1, 2);

        const Bitboard here = bit(sq);
        if (here & G::RANK8) {
            if (bit(enemy_king) & G::RANK8) score += S(5, 10);
        } else if (here & G::RANK7) {
            if ((enemy_pawns | bit(enemy_king)) & (G::RANK7 | G::RANK8)) {
                if ((bit(enemy_king) & G::RANK8) &&
                    (a & G::RANK7 & (pos.piece_bb[C::queen] | pos.piece_bb[C::rook])))
                    score += S(20, 50);
                else
                    score += S(10, 30);
            }
        } else if (here & G::RANK6) {
            if ((enemy_pawns | bit(enemy_king)) & (G::RANK6 | G::RANK7 | G::RANK8)) score += S(5, 15);
        }
        if (a & kz_enemy) t.king_attackers++, t.king_weight += 25;
    }

    // 4. Bishops of both square colours.
    const PawnHashEntry& e = *ctx.pawns;
    const int own_light = Us == WHITE ? e.white_light_pawns : e.black_light_pawns;
    const int own_dark = Us == WHITE ? e.white_dark_pawns : e.black_dark_pawns;
    const int enemy_light = Us == WHITE ? e.black_light_pawns : e.white_light_pawns;
    const int enemy_dark = Us == WHITE ? e.black_dark_pawns : e.white_dark_pawns;
    for (Bitboard b = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark]; b;) {
        const int sq = pop_lsb(b);
        const Bitboard a = bishop_attacks(pos, sq);
        add_attacks(t, sq, a, enemy_king);
        if (BISHOP_EMPTY[sq] & bit(enemy_king))
            score += add_pin<Us>(pos, t, sq, a, king_diagonal, PIN_BISHOP);

        if (a & kz_own) score += S(2, 1);
        score += S(5, 5) * popcount(a & G::above(sq) & minor_targets);
        if (a & undefended & enemy_pawns) score += S(3, 4);
        if (a & undefended & pos.piece_bb[C::enemy_knight]) score += S(5, 5);
        if (a & enemy_heavy) score += S(7, 10), t.threats++;
        if (pa_enemy & bit(sq)) score -= S(5, 7), t.enemy_threats++;

        const bool dark = (bit(sq) & DARK_SQUARES) != 0;
        const Bitboard colour = dark ? DARK_SQUARES : LIGHT_SQUARES;
        score += 2 * popcount(enemy_pawns & colour & G::below(sq) & ~pa_enemy);
        score -= S(1, 1) * (dark ? own_dark + enemy_dark / 2 : own_light + enemy_light / 2);

        if ((bit(sq) & G::OUTPOST_ZONE) && !(enemy_pawns & G::attack_span(sq)) && (pa_own & bit(sq)))
            score += (a & (kz_enemy | undefended)) ? S(4, 6) : S(1, 2);

        const TrapSquares trap = TRAPPED_BISHOP.t[sq];
        if (trap.first && (enemy_pawns & bit(trap.first)))
            score -= (enemy_pawns & bit(trap.second)) ? S(80, 80) : S(40, 40);

        if (a & kz_enemy) t.king_attackers++, t.king_weight += 15;
    }

    // 5. Knights.
    for (Bitboard b = pos.piece_bb[C::knight]; b;) {
        const int sq = pop_lsb(b);
        const Bitboard a = KNIGHT_ATTACKS[sq];
        add_attacks(t, sq, a, enemy_king);

        if (a & (kz_own | bit(own_king))) score += S(4, 2);
        score += S(6, 8) * popcount(a & G::above(sq) & minor_targets);
        if (a & undefended & enemy_pawns) score += S(3, 4);
        if (a & undefended & enemy_bishops) score += S(5, 5);
        if (a & enemy_heavy) score += S(7, 10), t.threats++;
        if (pa_enemy & bit(sq)) score -= S(5, 7), t.enemy_threats++;

        if ((bit(sq) & G::OUTPOST_ZONE) && !(enemy_pawns & G::attack_span(sq))) {
            if (pa_own & bit(sq)) {
                if (a & (kz_enemy | undefended)) {
                    score += (bit(sq) & G::rank_rel(4)) ? S(11, 13) : S(9, 11);
                    if (file_of(sq) == 3 || file_of(sq) == 4) score += S(3, 3);
                } else {
                    score += S(4, 6);
                }
            } else {
                score += S(2, 3);
            }
        }
        if (a & (kz_enemy | bit(enemy_king))) t.king_attackers++, t.king_weight += 15;
    }

    ctx.attacks[Us] |= t.attacks;
    ctx.checkers[Us] |= t.checkers;
    ctx.blockers[Us] |= t.blockers;
    ctx.threats[Us] += t.threats;
    ctx.threats[Them] += t.enemy_threats;
    ctx.king_attackers[Us] += t.king_attackers;
    ctx.king_weight[Us] += t.king_weight;
    ctx.score += Us == WHITE ? score : -score;
}

} // namespace

void evaluate_pieces_white(Position& pos, EvalContext& ctx) { walk_pieces<WHITE>(pos, ctx); }
void evaluate_pieces_black(Position& pos, EvalContext& ctx) { walk_pieces<BLACK>(pos, ctx); }
