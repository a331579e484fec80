// Capture and forcing-promotion generator, and the capture ordering table.
// Order of writing: en passant, pawn captures (towards the a-file, then towards
// the h-file), knights, bishops, rooks, queens, king, then promotions by pawn.
#include "board/colour.h"
#include "board/tables.h"
#include "movegen/movegen.h"

uint32_t capture_order[256];

namespace {

// Attacker class: pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5; victim
// classes the same without the king. Indexed by the white piece code.
constexpr int PIECE_CLASS[8] = {-1, 0, 1, 5, 2, 2, 3, 4};
constexpr int CLASS_WORTH[6] = {1, 3, 3, 5, 9, 0};

// Ordering keys of the fixed entries, the order byte shifted into bits 24-31.
constexpr uint32_t KEY_EP = (0xB0u << ORDER_SHIFT) | (1u << CATEGORY_SHIFT);
constexpr uint32_t KEY_PROMO_Q_PUSH = 0xD8u << ORDER_SHIFT;
constexpr uint32_t KEY_PROMO_N_PUSH = 0xC2u << ORDER_SHIFT;
constexpr uint32_t KEY_PROMO_Q_CAPTURE_ADD = 0x28u << ORDER_SHIFT;
constexpr uint32_t KEY_PROMO_N_CAPTURE_ADD = 0x1Au << ORDER_SHIFT;

inline MoveEntry* write_targets(MoveEntry* list, const Position& pos, int from, Bitboard dest) {
    const int piece = pos.board[from];
    const uint32_t base = uint32_t(from) << 6;
    while (dest) {
        int to = pop_lsb(dest);
        *list++ = capture_key(piece, pos.board[to]) | base | uint32_t(to);
    }
    return list;
}

} // namespace

void init_capture_order() {
    for (auto& e : capture_order) e = 0;
    for (int attacker = W_PAWN; attacker <= W_QUEEN; attacker++) {
        const int a = PIECE_CLASS[attacker];
        for (int victim = W_PAWN; victim <= W_QUEEN; victim++) {
            if (victim == W_KING) continue;
            const int v = PIECE_CLASS[victim];
            uint32_t category = 0;
            if (attacker != W_KING) {
                if (CLASS_WORTH[v] > CLASS_WORTH[a])
                    category = 2;
                else if (CLASS_WORTH[v] == CLASS_WORTH[a])
                    category = 1;
            }
            const uint32_t entry = (uint32_t(0xB0 + 8 * v - a) << ORDER_SHIFT) | (category << CATEGORY_SHIFT);
            capture_order[16 * (attacker - 1) + victim + 8] = entry; // White takes Black
            capture_order[16 * (attacker + 8 - 1) + victim] = entry; // Black takes White
        }
        // Empty destination (evasions only): non-king moves interpose, flagged.
        const uint32_t quiet =
            attacker == W_KING ? 0x07u << ORDER_SHIFT : (uint32_t(6 - a) << ORDER_SHIFT) | ENTRY_FLAG;
        capture_order[16 * (attacker - 1)] = quiet;
        capture_order[16 * (attacker + 8 - 1)] = quiet;
    }
}

template <Side Us> MoveEntry* gen_captures(const Position& pos, MoveEntry* list, Bitboard targets) {
    using C = Colour<Us>;
    constexpr int up = C::up;
    const PositionState* st = pos.state;
    const Bitboard pawns = pos.piece_bb[C::pawn];

    // 1. En passant, the pawn on the h-file side first; written whatever the targets.
    if (const int e = st->ep_square) {
        if (file_of(e) != 7 && pos.board[e - up + 1] == C::pawn)
            *list++ = KEY_EP | MOVE_EP | (uint32_t(e - up + 1) << 6) | uint32_t(e);
        if (file_of(e) != 0 && pos.board[e - up - 1] == C::pawn)
            *list++ = KEY_EP | MOVE_EP | (uint32_t(e - up - 1) << 6) | uint32_t(e);
    }

    // 2. Nothing of ours attacks a target: no capture into the targets exists.
    if (targets & C::own_attacks(st)) {
        // 3. Pawn captures below the promotion rank, towards the a-file, then towards the h-file.
        const Bitboard low = pawns & ~RANK_MASK[C::relative_rank(6)];
        constexpr int west = up - 1, east = up + 1;
        Bitboard w, e;
        if constexpr (Us == WHITE) {
            w = ((low & ~FILE_MASK[0]) << 7) & targets;
            e = ((low & ~FILE_MASK[7]) << 9) & targets;
        } else {
            w = ((low & ~FILE_MASK[0]) >> 9) & targets;
            e = ((low & ~FILE_MASK[7]) >> 7) & targets;
        }
        while (w) {
            int to = pop_lsb(w);
            *list++ = capture_key(C::pawn, pos.board[to]) | (uint32_t(to - west) << 6) | uint32_t(to);
        }
        while (e) {
            int to = pop_lsb(e);
            *list++ = capture_key(C::pawn, pos.board[to]) | (uint32_t(to - east) << 6) | uint32_t(to);
        }

        // 4-7. Pieces by kind, ascending origin and destination.
        for (Bitboard b = pos.piece_bb[C::knight]; b;) {
            int s = pop_lsb(b);
            list = write_targets(list, pos, s, KNIGHT_ATTACKS[s] & targets);
        }
        for (Bitboard b = pos.piece_bb[C::bishop_light] | pos.piece_bb[C::bishop_dark]; b;) {
            int s = pop_lsb(b);
            list = write_targets(list, pos, s, bishop_attacks(pos, s) & targets);
        }
        for (Bitboard b = pos.piece_bb[C::rook]; b;) {
            int s = pop_lsb(b);
            list = write_targets(list, pos, s, rook_attacks(pos, s) & targets);
        }
        for (Bitboard b = pos.piece_bb[C::queen]; b;) {
            int s = pop_lsb(b);
            list = write_targets(list, pos, s, queen_attacks(pos, s) & targets);
        }
        // 8. The king, whether or not the victim is defended.
        const int k = C::king_sq(pos);
        list = write_targets(list, pos, k, KING_ATTACKS[k] & targets);
    }

    // 9. Promotions: to a queen by push or capture, to a knight when it checks at once.
    const Bitboard enemy_king = bit(C::enemy_king_sq(pos));
    for (Bitboard b = pawns & RANK_MASK[C::relative_rank(6)]; b;) {
        const int s = pop_lsb(b);
        const uint32_t from = uint32_t(s) << 6;
        const int push = s + up;
        if (!pos.board[push]) {
            *list++ = KEY_PROMO_Q_PUSH | MOVE_PROMO_Q | from | uint32_t(push);
            if (KNIGHT_ATTACKS[push] & enemy_king)
                *list++ = KEY_PROMO_N_PUSH | MOVE_PROMO_N | from | uint32_t(push);
        }
        if (file_of(s) != 0 && (targets & bit(push - 1))) {
            const uint32_t key = capture_key(C::pawn, pos.board[push - 1]);
            *list++ = (key + KEY_PROMO_Q_CAPTURE_ADD) | MOVE_PROMO_Q | from | uint32_t(push - 1);
            if (KNIGHT_ATTACKS[push - 1] & enemy_king)
                *list++ = (key + KEY_PROMO_N_CAPTURE_ADD) | MOVE_PROMO_N | from | uint32_t(push - 1);
        }
        if (file_of(s) != 7 && (targets & bit(push + 1))) {
            const uint32_t key = capture_key(C::pawn, pos.board[push + 1]);
            *list++ = (key + KEY_PROMO_Q_CAPTURE_ADD) | MOVE_PROMO_Q | from | uint32_t(push + 1);
            if (KNIGHT_ATTACKS[push + 1] & enemy_king)
                *list++ = (key + KEY_PROMO_N_CAPTURE_ADD) | MOVE_PROMO_N | from | uint32_t(push + 1);
        }
    }

    *list = 0;
    return list;
}

template MoveEntry* gen_captures<WHITE>(const Position&, MoveEntry*, Bitboard);
template MoveEntry* gen_captures<BLACK>(const Position&, MoveEntry*, Bitboard);

MoveEntry* gen_captures_white(const Position& pos, MoveEntry* list, Bitboard targets) {
    return gen_captures<WHITE>(pos, list, targets);
}
MoveEntry* gen_captures_black(const Position& pos, MoveEntry* list, Bitboard targets) {
    return gen_captures<BLACK>(pos, list, targets);
}
