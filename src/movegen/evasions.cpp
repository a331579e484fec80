// Check evasions: safe king steps, then (single check only) captures of the
// checker by pawns, en passant, interpositions by pawn steps, and captures or
// interpositions by the pieces. Keys come from capture_order, victim 0 for an
// empty destination, so non-captures order below every capture.
#include "board/colour.h"
#include "board/tables.h"
#include "movegen/movegen.h"

namespace {

constexpr uint32_t KEY_EP = (0xB0u << ORDER_SHIFT) | (1u << CATEGORY_SHIFT);
constexpr uint32_t KEY_PROMO_Q_CAPTURE_ADD = 0x20u << ORDER_SHIFT;

inline MoveEntry* write_targets(MoveEntry* list, const Position& pos, int from, Bitboard dest) {
    const int piece = pos.board[from];
    const uint32_t base = uint32_t(from) << 6;
    while (dest) {
        const int to = pop_lsb(dest);
        *list++ = capture_key(piece, pos.board[to]) | base | uint32_t(to);
    }
    return list;
}

} // namespace

template <Side Us> MoveEntry* gen_evasions(const Position& pos, MoveEntry* list, Bitboard mask) {
    using C = Colour<Us>;
    constexpr int up = C::up;
    const PositionState* st = pos.state;
    const int k = C::king_sq(pos);
    const Bitboard checkers = C::own_king_checkers(st);
    const int x = lsb(checkers);

    // 1-2. King steps off the checking lines (a pawn checker has no line
    // behind the king), onto squares neither attacked nor our own.
    Bitboard king_dest = pos.board[x] == C::enemy_pawn ? KING_ATTACKS[k] : EVASION_KING_SQUARES[k][x];
    const Bitboard others = checkers & (checkers - 1);
    if (others) {
        const int x2 = lsb(others);
        if (pos.board[x2] != C::enemy_pawn) king_dest &= EVASION_KING_SQUARES[k][x2];
    }
    king_dest &= ~C::enemy_attacks(st) & ~C::own(pos) & mask;
    list = write_targets(list, pos, k, king_dest);

    // 3. In double check only the king can move.
    const Bitboard t = others ? 0 : mask & BLOCK_OR_CAPTURE[k][x];
    if (t) {
        const Bitboard pawns = pos.piece_bb[C::pawn];
        const uint32_t to_x = uint32_t(x);

        // 4. Pawns taking the checker, the one towards the a-file first.
        if (t & bit(x)) {
            const uint32_t key = capture_key(C::pawn, pos.board[x]);
            const bool promotes = rank_of(x) == C::promotion_rank;
            for (Bitboard b = pawns & (Us == WHITE ? BLACK_PAWN_ATTACKS[x] : WHITE_PAWN_ATTACKS[x]); b;) {
                const uint32_t move = (uint32_t(pop_lsb(b)) << 6) | to_x;
                if (promotes) {
                    *list++ = (key + KEY_PROMO_Q_CAPTURE_ADD) | MOVE_PROMO_Q | move;
                    *list++ = MOVE_PROMO_N | move;
                    *list++ = MOVE_PROMO_R | move;
                    *list++ = MOVE_PROMO_B | move;
                } else {
                    *list++ = key | move;
                }
            }
        }

        // 5. En passant, only when the pawn taken is the checker.
        if (const int e = st->ep_square; e && (t & bit(e - up))) {
            if (file_of(e) != 0 && pos.board[e - up - 1] == C::pawn)
                *list++ = KEY_EP | MOVE_EP | (uint32_t(e - up - 1) << 6) | uint32_t(e);
            if (file_of(e) != 7 && pos.board[e - up + 1] == C::pawn)
                *list++ = KEY_EP | MOVE_EP | (uint32_t(e - up + 1) << 6) | uint32_t(e);
        }

        // 6. Single steps onto the interposition squares; from the seventh rank
        // all four promotions, the queen keyed like any pawn interposition.
        const Bitboard empty = ~pos.occupied;
        const Bitboard block = t & empty;
        const uint32_t key_step = capture_key(C::pawn, EMPTY);
        const Bitboard seventh = RANK_MASK[C::relative_rank(6)];
        for (Bitboard b = (Us == WHITE ? block >> 8 : block << 8) & pawns; b;) {
            const int s = pop_lsb(b);
            const uint32_t move = (uint32_t(s) << 6) | uint32_t(s + up);
            if (seventh >> s & 1) {
                *list++ = key_step | MOVE_PROMO_Q | move;
                *list++ = MOVE_PROMO_N | move;
                *list++ = MOVE_PROMO_R | move;
                *list++ = MOVE_PROMO_B | move;
            } else {
                *list++ = key_step | move;
            }
        }

        // 7. Double steps over an empty middle square.
        const Bitboard second = RANK_MASK[C::relative_rank(1)];
        Bitboard dbl;
        if constexpr (Us == WHITE)
            dbl = (((block >> 8) & empty) >> 8) & pawns & second;
        else
            dbl = (((block << 8) & empty) << 8) & pawns & second;
        while (dbl) {
            const int s = pop_lsb(dbl);
            *list++ = key_step | (uint32_t(s) << 6) | uint32_t(s + 2 * up);
        }

        // 8. Pieces by kind, ascending origin and destination.
        for (Bitboard b = pos.piece_bb[C::knight]; b;) {
            const int s = pop_lsb(b);
            list = write_targets(list, pos, s, KNIGHT_ATTACKS[s] & t);
        }
        for (Bitboard b = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark]; b;) {
            const int s = pop_lsb(b);
            list = write_targets(list, pos, s, bishop_attacks(pos, s) & t);
        }
        for (Bitboard b = pos.piece_bb[C::rook]; b;) {
            const int s = pop_lsb(b);
            list = write_targets(list, pos, s, rook_attacks(pos, s) & t);
        }
        for (Bitboard b = pos.piece_bb[C::queen]; b;) {
            const int s = pop_lsb(b);
            list = write_targets(list, pos, s, queen_attacks(pos, s) & t);
        }
    }

    *list = 0;
    return list;
}

template MoveEntry* gen_evasions<WHITE>(const Position&, MoveEntry*, Bitboard);
template MoveEntry* gen_evasions<BLACK>(const Position&, MoveEntry*, Bitboard);

MoveEntry* gen_evasions_white(const Position& pos, MoveEntry* list, Bitboard mask) {
    return gen_evasions<WHITE>(pos, list, mask);
}
MoveEntry* gen_evasions_black(const Position& pos, MoveEntry* list, Bitboard mask) {
    return gen_evasions<BLACK>(pos, list, mask);
}
