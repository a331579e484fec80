// Quiet checking moves for the quiescence searches: discovered checks by the
// pieces standing between one of our sliders and the enemy king, then direct
// checks, each found as the intersection of the mover's attack set with the
// same piece type's attack set from the enemy king. Direct checks by pieces
// must pass cheap pawn/knight filters and the exchange test.
#include "board/colour.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "movegen/see.h"

namespace {

inline MoveEntry* write_all(MoveEntry* list, int from, Bitboard dest) {
    const uint32_t base = uint32_t(from) << 6;
    while (dest) *list++ = base | uint32_t(pop_lsb(dest));
    return list;
}

// Direct checks of one piece: drop destinations covered by an enemy pawn (and,
// for the heavy pieces, an enemy knight) that is free to recapture, then keep
// those the exchange test accepts.
template <Side Us, bool KnightFilter>
inline MoveEntry* write_safe_checks(MoveEntry* list, const Position& pos, int from, Bitboard dest,
                                    Bitboard free_pawns, Bitboard free_knights) {
    const uint32_t base = uint32_t(from) << 6;
    while (dest) {
        const int to = pop_lsb(dest);
        // Enemy pawns attacking `to` stand where our pawn on `to` would attack.
        if (free_pawns & (Us == WHITE ? WHITE_PAWN_ATTACKS[to] : BLACK_PAWN_ATTACKS[to])) continue;
        if (KnightFilter && (free_knights & KNIGHT_ATTACKS[to])) continue;
        const uint32_t move = base | uint32_t(to);
        if (see<Us>(pos, move)) *list++ = move;
    }
    return list;
}

} // namespace

template <Side Us> MoveEntry* gen_quiet_checks(const Position& pos, MoveEntry* list, Bitboard mask) {
    using C = Colour<Us>;
    constexpr int up = C::up;
    const PositionState* st = pos.state;
    const int k = C::enemy_king_sq(pos);
    const Bitboard own = C::own(pos);
    const Bitboard enemy = C::enemy(pos);
    const Bitboard d = ~own & ~mask;
    const Bitboard blockers = C::enemy_king_blockers(st);
    const Bitboard seventh = RANK_MASK[C::relative_rank(6)];

    // 1. Discovered checks, by ascending square of the candidate.
    for (Bitboard b = blockers & own; b;) {
        const int s = pop_lsb(b);
        switch (pos.board[s] & 7) {
        case W_PAWN: {
            if (seventh >> s & 1) break;
            const uint32_t from = uint32_t(s) << 6;
            if (file_of(s) != file_of(k) && !pos.board[s + up]) {
                *list++ = from | uint32_t(s + up);
                if (rank_of(s) == C::relative_rank(1) && !pos.board[s + 2 * up])
                    *list++ = from | uint32_t(s + 2 * up);
            }
            const Bitboard victims = enemy & d;
            if (file_of(s) != 7 && (victims & bit(s + up + 1))) *list++ = from | uint32_t(s + up + 1);
            if (file_of(s) != 0 && (victims & bit(s + up - 1))) *list++ = from | uint32_t(s + up - 1);
            break;
        }
        case W_KNIGHT:
            list = write_all(list, s, KNIGHT_ATTACKS[s] & d);
            break;
        case W_BISHOP_LIGHT:
        case W_BISHOP_DARK:
            list = write_all(list, s, bishop_attacks(pos, s) & d);
            break;
        case W_ROOK:
            list = write_all(list, s, rook_attacks(pos, s) & d);
            break;
        case W_KING: {
            // The king must leave the line it shares with the enemy king.
            const Bitboard off_line = (ROOK_EMPTY[k] & bit(s)) ? NOT_ROOK_EMPTY[k] : NOT_BISHOP_EMPTY[k];
            list = write_all(list, s, KING_ATTACKS[s] & d & ~C::enemy_attacks(st) & off_line);
            break;
        }
        default: // a queen uncovers nothing its own lines do not already cover
            break;
        }
    }

    // 2. Pawn captures that check, towards the a-file first; no filter.
    const Bitboard pawns = pos.piece_bb[C::pawn];
    const Bitboard pawn_checks = Us == WHITE ? BLACK_PAWN_ATTACKS[k] : WHITE_PAWN_ATTACKS[k];
    {
        const Bitboard low = pawns & ~seventh;
        const Bitboard victims = enemy & d & pawn_checks;
        Bitboard w, e;
        if constexpr (Us == WHITE) {
            w = ((low & ~FILE_MASK[0]) << 7) & victims;
            e = ((low & ~FILE_MASK[7]) << 9) & victims;
        } else {
            w = ((low & ~FILE_MASK[0]) >> 9) & victims;
            e = ((low & ~FILE_MASK[7]) >> 7) & victims;
        }
        while (w) {
            const int to = pop_lsb(w);
            *list++ = (uint32_t(to - (up - 1)) << 6) | uint32_t(to);
        }
        while (e) {
            const int to = pop_lsb(e);
            *list++ = (uint32_t(to - (up + 1)) << 6) | uint32_t(to);
        }
    }

    // 3-6. Direct checks by queens, rooks, bishops and knights. Enemy pawns and
    // knights pinned to their king cannot recapture and do not filter.
    const Bitboard enemy_blockers = blockers & enemy;
    const Bitboard free_pawns = pos.piece_bb[C::enemy_pawn] & ~enemy_blockers;
    const Bitboard free_knights = pos.piece_bb[C::enemy_knight] & ~enemy_blockers;
    const Bitboard queens = pos.piece_bb[C::queen];
    const Bitboard rooks = pos.piece_bb[C::rook];
    const Bitboard bishops = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark];
    const Bitboard k_orth = (queens | rooks) ? rook_attacks(pos, k) & d : 0;
    const Bitboard k_diag = (queens | bishops) ? bishop_attacks(pos, k) & d : 0;
    for (Bitboard b = queens; b;) {
        const int s = pop_lsb(b);
        list = write_safe_checks<Us, true>(list, pos, s, queen_attacks(pos, s) & (k_orth | k_diag),
                                           free_pawns, free_knights);
    }
    for (Bitboard b = rooks; b;) {
        const int s = pop_lsb(b);
        list = write_safe_checks<Us, true>(list, pos, s, rook_attacks(pos, s) & k_orth, free_pawns,
                                           free_knights);
    }
    for (Bitboard b = bishops; b;) {
        const int s = pop_lsb(b);
        list = write_safe_checks<Us, false>(list, pos, s, bishop_attacks(pos, s) & k_diag, free_pawns, 0);
    }
    const Bitboard k_knight = KNIGHT_ATTACKS[k] & d;
    for (Bitboard b = pos.piece_bb[C::knight]; b;) {
        const int s = pop_lsb(b);
        list = write_safe_checks<Us, false>(list, pos, s, KNIGHT_ATTACKS[s] & k_knight, free_pawns, 0);
    }

    // 7. Pawn steps that check, only onto a defended square: the destination
    // on the h-file side of the king first, then on the a-file side.
    if (C::relative_rank(rank_of(k)) >= 3) {
        const Bitboard heavy = rooks | queens;
        auto pawn_step = [&](int to) {
            if (pos.board[to]) return;
            const bool defended = (C::own_attacks(st) >> to & 1) != 0;
            const int from = to - up;
            if (pos.board[from] == C::pawn) {
                if ((defended || (file_line_attacks(from, pos.occupied_files) & heavy)) &&
                    see<Us>(pos, (uint32_t(from) << 6) | uint32_t(to)))
                    *list++ = (uint32_t(from) << 6) | uint32_t(to);
            } else if (C::relative_rank(rank_of(k)) == 4 && !pos.board[from]) {
                const int from2 = from - up;
                if (pos.board[from2] == C::pawn &&
                    (defended || (file_line_attacks(from2, pos.occupied_files) & heavy)) &&
                    see<Us>(pos, (uint32_t(from2) << 6) | uint32_t(to)))
                    *list++ = (uint32_t(from2) << 6) | uint32_t(to);
            }
        };
        if (file_of(k) != 7) pawn_step(k - up + 1);
        if (file_of(k) != 0) pawn_step(k - up - 1);
    }

    *list = 0;
    return list;
}

template MoveEntry* gen_quiet_checks<WHITE>(const Position&, MoveEntry*, Bitboard);
template MoveEntry* gen_quiet_checks<BLACK>(const Position&, MoveEntry*, Bitboard);

MoveEntry* gen_quiet_checks_white(const Position& pos, MoveEntry* list, Bitboard mask) {
    return gen_quiet_checks<WHITE>(pos, list, mask);
}
MoveEntry* gen_quiet_checks_black(const Position& pos, MoveEntry* list, Bitboard mask) {
    return gen_quiet_checks<BLACK>(pos, list, mask);
}
